# Installs the build into a fresh folder as a package would lay it out under /usr and lets
# appstreamcli check that the AppStream data, the desktop entry and the icons fit together.
file(REMOVE_RECURSE ${TREE})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${TREE}/usr
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing into ${TREE} failed")
endif()
execute_process(COMMAND appstreamcli validate-tree --no-net ${TREE} RESULT_VARIABLE valid)
file(REMOVE_RECURSE ${TREE})
if(NOT valid EQUAL 0)
  message(FATAL_ERROR "appstreamcli validate-tree found faults in the installed files")
endif()
