cmake_minimum_required(VERSION 3.20)

# Checks that the program holds nothing of the tests: no symbol of what the library
# qelvaris_pi_testing holds for the tests, tools/ and bench/ alone (pi/CMakeLists.txt), whether
# its objects were linked in or its code was moved back into the program's library.
#   cmake -DNM=nm -DPROGRAM=qelvaris "-DOBJECTS=a.o|b.o|..." -DSOURCE_DIR=pi "-DHEADERS=a.h|..."
#         -P program_symbols.cmake
# OBJECTS are that library's objects, separated by |: every global symbol they define (not a
# weak one, such as a template of the standard library, which the program may well hold too).
# HEADERS are its headers, relative to SOURCE_DIR: every function they declare at the start of
# a line, so that a hook that moved back into the program's library, whose objects no longer
# define it, is still looked for. The program may define none of those names.

include(${CMAKE_CURRENT_LIST_DIR}/nm_listing.cmake)

# The name of a symbol as nm -C gives it, without its arguments, its ABI tag, its template
# arguments or anything after them ("f[abi:cxx11](int)" is "f"), in `out`; "" for a symbol in
# an unnamed namespace, which no other file could link to.
function(bare_name symbol out)
  if(symbol MATCHES "^([A-Za-z_][A-Za-z_0-9:]*)")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# The names of the symbols that `file` defines, of the types that match `types`, in `out`.
function(defined_names file types out)
  nm_defined_symbols(${file} symbols symbol_types)
  set(names "")
  foreach(symbol type IN ZIP_LISTS symbols symbol_types)
    if(type MATCHES "${types}")
      bare_name("${symbol}" name)
      if(name AND NOT name MATCHES "^_")
        list(APPEND names "${name}")
      endif()
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

set(testing_names "")
string(REPLACE "|" ";" objects "${OBJECTS}")
foreach(object IN LISTS objects)
  # Defined globally and not weakly: code (T), data (D, B, R, G, S).
  defined_names(${object} "^[TDBRGS]$" names)
  list(APPEND testing_names ${names})
endforeach()
if(NOT testing_names)
  message(FATAL_ERROR "the objects of qelvaris_pi_testing define no global symbol: is nm's "
                      "listing read? ${OBJECTS}")
endif()

string(REPLACE "|" ";" headers "${HEADERS}")
foreach(header IN LISTS headers)
  file(STRINGS "${SOURCE_DIR}/${header}" lines)
  set(declared "")
  foreach(line IN LISTS lines)
    # A function's declaration: a type, then the name and its opening parenthesis.
    if(line MATCHES "^(return|using|struct|class|namespace|template|static_assert)[ (]")
      continue()
    endif()
    if(line MATCHES "^[A-Za-z_][A-Za-z_0-9:<>,&* ]* [&*]?([A-Za-z_][A-Za-z_0-9]*)\\(")
      list(APPEND declared "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT declared)
    message(FATAL_ERROR "${header} declares no function that this check can read")
  endif()
  list(APPEND testing_names ${declared})
endforeach()
list(REMOVE_DUPLICATES testing_names)

defined_names(${PROGRAM} "." program_names)
if(NOT program_names)
  message(FATAL_ERROR "${PROGRAM} defines no symbol: is nm's listing read?")
endif()
set(failures "")
foreach(name IN LISTS testing_names)
  if(name IN_LIST program_names)
    string(APPEND failures "  ${name}\n")
  endif()
endforeach()
list(LENGTH testing_names checked)
message(STATUS "${checked} names of the tests' library looked for in ${PROGRAM}: ${testing_names}")
if(failures)
  message(FATAL_ERROR "the program defines what only the tests, tools and bench may call "
                      "(pi/CMakeLists.txt, qelvaris_pi_testing):\n${failures}")
endif()
