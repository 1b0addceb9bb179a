# The host's pictures: PNG, PPM and JPEG reading, PNG writing (whole or not at all), frame digests and
# the test card.
# Included by this folder's CMakeLists.txt.
find_package(PNG REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
find_package(JPEG REQUIRED)

add_library(zorvan_host_pictures STATIC
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/jpeg_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/temporary_file.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_card.cpp
)
target_include_directories(zorvan_host_pictures PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../..)
target_link_libraries(zorvan_host_pictures PUBLIC PNG::PNG JPEG::JPEG OpenSSL::Crypto zorvan_termination)
zorvan_warnings(zorvan_host_pictures)
