# TAMBORIX_SANITIZER=thread builds everything with ThreadSanitizer (the
# "tsan" preset); address gives AddressSanitizer with UBSan (the "asan"
# preset), where any undefined behaviour stops the program like a memory fault;
# fuzzer adds libFuzzer's coverage to those two (the "fuzz" preset, clang only).
set(TAMBORIX_SANITIZER "" CACHE STRING "Sanitizer to build with: thread, address, fuzzer or empty")

if(TAMBORIX_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -g)
    add_link_options(-fsanitize=thread)
elseif(TAMBORIX_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
elseif(TAMBORIX_SANITIZER STREQUAL "fuzzer")
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined)
endif()
