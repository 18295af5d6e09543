# The desktop's monitors and display settings, behind a platform seam.
if(WIN32)
  set(monitor_platform_sources src/monitor_system_win32.cpp)
  set(monitor_platform_libs user32 shcore)
else()
  find_package(X11 REQUIRED)
  # The X11 rules that the monitor list, the capture library and the companion library share.
  nv_library(common_qov_x11 SOURCES src/x11_monitors.cpp DEPS X11::X11 PRIVATE_DEPS base jsonio X11::Xrandr)
  set(monitor_platform_sources src/monitor_system_x11.cpp src/monitor_watch_x11.cpp src/window_follow_x11.cpp)
  set(monitor_platform_libs common_qov_x11 X11::X11 X11::Xrandr)
endif()
nv_library(common_qov_monitors SOURCES src/display_positions.cpp src/common_monitor_handler.cpp ${monitor_platform_sources}
           DEPS common_qov base PRIVATE_DEPS ${monitor_platform_libs})

if(BUILD_TESTING)
  nv_test(common_qov_monitor_tests SOURCES tests/display_positions_test.cpp DEPS common_qov_monitors)
  if(WIN32)
    # Applying display settings rebuilds the display configuration for a moment (Wine then
    # reports monitors without their names): these tests take turns with the other desktop ones.
    nv_test(common_qov_monitor_win32_tests SOURCES tests/monitor_system_win32_test.cpp
            DEPS common_qov_monitors user32 RESOURCE_LOCK win32_desktop)
  else()
    nv_test(common_qov_monitor_x11_tests SOURCES tests/monitor_system_x11_test.cpp tests/edid_name_x11_test.cpp
            tests/monitor_watch_x11_test.cpp
            DEPS common_qov_monitors common_qov_x11 testsupport X11::X11 X11::Xrandr LABELS x11)
  endif()
endif()
