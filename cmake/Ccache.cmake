# Use ccache when it is installed. The base dir and no-hash-dir settings let a
# fresh clone in another folder reuse the cache of an earlier build.
find_program(TAMBORIX_CCACHE ccache)
if(TAMBORIX_CCACHE)
    set(ccache_launcher ${CMAKE_COMMAND} -E env
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true CCACHE_SLOPPINESS=pch_defines,time_macros
        ${TAMBORIX_CCACHE})
    set(CMAKE_C_COMPILER_LAUNCHER ${ccache_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${ccache_launcher})
endif()
