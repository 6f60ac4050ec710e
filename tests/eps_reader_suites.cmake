# Suites of the EPS writer and the PostScript image reader.
ruduzu_add_test(NAME eps_writer_test SOURCES eps_writer_test.cpp LIBRARIES ruduzu_eps)
ruduzu_add_test(NAME eps_reader_test SOURCES eps_reader_test.cpp LIBRARIES ruduzu_eps)
ruduzu_add_test(NAME eps_hex_loader_test SOURCES eps_hex_loader_test.cpp LIBRARIES ruduzu_eps)
