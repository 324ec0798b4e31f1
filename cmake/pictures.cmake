# Image decoders behind the picture layer (PNG, JPEG, GIF); included after add_library(zovrtf).
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_link_libraries(zovrtf PRIVATE PNG::PNG JPEG::JPEG GIF::GIF)

# The picture tests write their own tiny PNG, JPEG and GIF files with the same libraries.
# The test targets are created later (tests/), so the link is made at the end of the
# top-level directory.
function(zov_link_picture_encoders_to_tests)
    foreach(target zovrtf_tests zovrtf_client_tests)
        if(TARGET ${target})
            target_link_libraries(${target} PRIVATE PNG::PNG JPEG::JPEG GIF::GIF)
        endif()
    endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zov_link_picture_encoders_to_tests)
