# Writes OUT, a source file defining PieceRecords::CodeStamp(): a digest of
# BUILD (the system, compiler and build type) and of every source file under
# the folders named in DIRS (of ROOT), so that results kept by one build are
# never taken by another. OUT is rewritten only when the digest changes.
set(digests "${BUILD}\n")
foreach(dir ${DIRS})
  file(GLOB_RECURSE files "${ROOT}/${dir}/*.cpp" "${ROOT}/${dir}/*.h")
  list(SORT files)
  foreach(f ${files})
    file(SHA256 "${f}" d)
    file(RELATIVE_PATH name "${ROOT}" "${f}")
    string(APPEND digests "${name} ${d}\n")
  endforeach()
endforeach()
string(SHA256 stamp "${digests}")
set(text "// Made by cmake/code_stamp.cmake: do not edit.\n#include \"foundation/piece_records.h\"\n\nconst char* PieceRecords::CodeStamp() { return \"${stamp}\"; }\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
