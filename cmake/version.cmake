# The version is PROJECT_VERSION; the texts that show it to people are checked against it here, so
# that a new version cannot leave one of them behind: the About box of the resource script, the
# manual page's header and the newest entry of the package's changelog.
function(zorvan_check_version file pattern what)
  file(READ "${PROJECT_SOURCE_DIR}/${file}" text)
  string(FIND "${text}" "${pattern}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "${file}: ${what} must name version ${PROJECT_VERSION} (as `${pattern}`), "
                        "the version set in the top-level CMakeLists.txt")
  endif()
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${PROJECT_SOURCE_DIR}/${file}")
endfunction()

zorvan_check_version(saver/zorvan.rc "\"Zorvan Screen Saver v${PROJECT_VERSION}\\r\\n"
                     "the About text")
zorvan_check_version(platform/host/install/zorvan.6 "\"Zorvan ${PROJECT_VERSION}\""
                     "the .TH line")
zorvan_check_version(packaging/changelog "zorvan (${PROJECT_VERSION}) "
                     "the first entry")

