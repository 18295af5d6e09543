# Building persisted resources in the storage folder.
nv_library(common_qov_storage SOURCES src/persistent_init.cpp DEPS common_qov lodex base)
if(BUILD_TESTING)
  nv_test(common_qov_storage_tests SOURCES tests/persistent_init_test.cpp
          DEPS common_qov_storage testsupport)
endif()
if(BUILD_TESTING)
  # Shares the persisted-resource tests' small value type.
  target_include_directories(common_qov_storage_tests PRIVATE ${PROJECT_SOURCE_DIR}/lodex/tests)
endif()
