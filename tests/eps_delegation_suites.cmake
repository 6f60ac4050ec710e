# The sibling delegation suites: registry, section window, delegated information and loading,
# the binary EPS road of fltInfo and the PostScript hand-off, over fake sibling modules.
ruduzu_add_test(NAME eps_delegation_test
  SOURCES eps_delegation_test.cpp eps_section_window_test.cpp eps_binary_header_test.cpp
          eps_handoff_test.cpp eps_contract_test.cpp
  LIBRARIES ruduzu_eps)
target_include_directories(eps_delegation_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/fakes)
target_compile_definitions(eps_delegation_test PRIVATE
  FAKE_SIBLINGS_DIR="${RUDUZU_FAKE_SIBLINGS_DIR}")
add_dependencies(eps_delegation_test fake_siblings)
