# The document reader MoskPDFViewer: start-up, data file, viewer window, write-back.
if(TARGET corvantis_reader)
  corvantis_add_tests(reader LIBS corvantis_reader corvantis_sqlcipher)
  # The process tests run the built program.
  foreach(test IN ITEMS reader_test_MoskPDFViewerProgram)
    if(TARGET ${test})
      add_dependencies(${test} MoskPDFViewer)
    endif()
  endforeach()
endif()
