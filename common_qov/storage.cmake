# Building persisted resources in the storage folder.
nv_library(common_qov_storage SOURCES src/persistent_init.cpp DEPS common_qov lodex base)
if(BUILD_TESTING)
  if(WIN32)
    set(storage_test_platform_sources tests/expected_storage_folder_win32.cpp)
    set(storage_test_platform_libs shell32 ole32 uuid)
  else()
    set(storage_test_platform_sources tests/expected_storage_folder_posix.cpp)
    set(storage_test_platform_libs)
  endif()
  nv_test(common_qov_storage_tests SOURCES tests/persistent_init_test.cpp ${storage_test_platform_sources}
          DEPS common_qov_storage testsupport ${storage_test_platform_libs})
endif()
if(BUILD_TESTING)
  # Shares the persisted-resource tests' small value type.
  target_include_directories(common_qov_storage_tests PRIVATE ${PROJECT_SOURCE_DIR}/lodex/tests)
endif()
