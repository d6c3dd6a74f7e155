# The program's version and the commit it was built from, fixed at configure time.
#   DRAVOLK_VERSION  the project's version (project() above)
#   DRAVOLK_COMMIT   the abbreviated commit of the source tree; "unknown" outside a git checkout
#                    (e.g. a source archive); a packager may set it: -DDRAVOLK_COMMIT=...
set(DRAVOLK_VERSION ${PROJECT_VERSION})
set(DRAVOLK_COMMIT "" CACHE STRING "Commit shown by --version; empty: asked from git")
set(DRAVOLK_BUILD_COMMIT ${DRAVOLK_COMMIT})
if(NOT DRAVOLK_BUILD_COMMIT)
  set(DRAVOLK_BUILD_COMMIT unknown)
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=12 HEAD
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _commit ERROR_QUIET
      RESULT_VARIABLE _rc OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_rc EQUAL 0 AND _commit)
      set(DRAVOLK_BUILD_COMMIT ${_commit})
      # Configure again after a commit or a checkout, so the commit shown stays the built one.
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --absolute-git-dir
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _gitdir ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      foreach(_f HEAD logs/HEAD)
        if(_gitdir AND EXISTS ${_gitdir}/${_f})
          set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_gitdir}/${_f})
        endif()
      endforeach()
    endif()
  endif()
endif()
message(STATUS "Dravolk ${DRAVOLK_VERSION} (${DRAVOLK_BUILD_COMMIT})")
