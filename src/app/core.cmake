# Program-wide state, configuration, folders, log and status line: no windows here.
set(_app ${CMAKE_CURRENT_LIST_DIR})
kx_add_library(appcore
  SOURCES ${_app}/AppState.cpp ${_app}/AppLog.cpp ${_app}/Config.cpp ${_app}/StatusLine.cpp ${_app}/Startup.cpp
          ${_app}/AppState.h ${_app}/AppLog.h ${_app}/Config.h ${_app}/StatusLine.h ${_app}/Startup.h
  DEPENDS kx_platform Qt6::Core)
