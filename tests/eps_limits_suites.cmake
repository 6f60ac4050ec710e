# The size-limit table: every size the module takes from file text, a header or a host record,
# around 2^31, 2^32, the file size and the buffers' sizes, over the fake siblings.
ruduzu_add_test(NAME eps_limits_test SOURCES eps_limits_test.cpp LIBRARIES ruduzu_eps)
target_include_directories(eps_limits_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
                           ${CMAKE_CURRENT_SOURCE_DIR}/fakes)
target_compile_definitions(eps_limits_test PRIVATE
  FAKE_SIBLINGS_DIR="${RUDUZU_FAKE_SIBLINGS_DIR}")
add_dependencies(eps_limits_test fake_siblings)
