# Fails when a file of one user-interface folder includes a header of a
# user-interface folder it does not link (the chain is in CMakeLists.txt).
#   cmake -DSOURCE_DIR=<tree> -DLAYER=targets -DALLOWED=targets,platform
#         -DLAYERS=platform,targets,... -P CheckLayerIncludes.cmake
cmake_minimum_required(VERSION 3.22)
string(REPLACE "," ";" allowed "${ALLOWED}")
string(REPLACE "," ";" layers "${LAYERS}")
file(GLOB files ${SOURCE_DIR}/src/${LAYER}/*.h ${SOURCE_DIR}/src/${LAYER}/*.cpp)
set(wrong)
foreach(file IN LISTS files)
  file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "\"([^\"/]+)/" unused "${line}")
    if(CMAKE_MATCH_1 IN_LIST layers AND NOT CMAKE_MATCH_1 IN_LIST allowed)
      file(RELATIVE_PATH where ${SOURCE_DIR} ${file})
      string(STRIP "${line}" line)
      list(APPEND wrong "  ${where}: ${line}")
    endif()
  endforeach()
endforeach()
if(wrong)
  list(JOIN wrong "\n" text)
  message(FATAL_ERROR "src/${LAYER} may include only ${ALLOWED} of the user interface, "
                      "the folders it links:\n${text}")
endif()
