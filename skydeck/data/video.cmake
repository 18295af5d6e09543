# A screen's capture thread and frame slot, over the capture library.
nv_library(skydeck_video SOURCES src/video_renderer.cpp DEPS common_qov engine vidra base fmt::fmt)

if(BUILD_TESTING)
  nv_test(skydeck_video_tests SOURCES tests/video_renderer_test.cpp DEPS skydeck_video)
  if(NOT WIN32)
    find_package(X11 REQUIRED)
    nv_test(skydeck_video_x11_tests SOURCES tests/video_renderer_x11_test.cpp tests/x_paint.cpp
            DEPS skydeck_video testsupport X11::X11 LABELS x11)
  endif()
endif()

nv_benchmark(skydeck_video_bench SOURCES bench/video_renderer_bench.cpp DEPS skydeck_video)
