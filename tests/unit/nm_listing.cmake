# What the symbol checks (instruction_set_symbols.cmake, program_symbols.cmake and the emulated
# AVX-512 objects' tests/emulated/simde/emulated_objects.cmake) read of nm's listings, with the
# nm they are given as NM.

# The lines of nm's listing of `file` that `selection` (--defined-only, --undefined-only)
# picks, demangled and in POSIX format, as a list in `out`.
function(nm_lines file selection out)
  execute_process(COMMAND ${NM} ${selection} -C -P ${file} RESULT_VARIABLE status
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${file}: ${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# The symbols that `file` defines, demangled: their names in the list `names_out`, and their
# types, one letter each, in the list `types_out`, of the same length. POSIX format: "name type
# value [size]" a line, the type's letter upper case for a global symbol, u for a unique global
# one, i for an indirect function, and V, v, W, w for a weak one.
function(nm_defined_symbols file names_out types_out)
  nm_lines(${file} --defined-only lines)
  set(names "")
  set(types "")
  foreach(line IN LISTS lines)
    # The type is the first single letter after the name, which may hold spaces once demangled.
    if(line MATCHES "^(.+) ([A-Za-z]) ([0-9a-fA-F]+)?( [0-9a-fA-F]+)? *$")
      list(APPEND names "${CMAKE_MATCH_1}")
      list(APPEND types "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${names_out} "${names}" PARENT_SCOPE)
  set(${types_out} "${types}" PARENT_SCOPE)
endfunction()
