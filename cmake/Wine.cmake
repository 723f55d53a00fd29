# Cross-built Windows programs run under Wine, in a prefix of their own inside the build directory,
# ZUMBREL_WINE_PREFIX (prepared by wine-prefix.sh). A CMAKE_CROSSCOMPILING_EMULATOR given on the
# command line is kept.
if(CMAKE_CROSSCOMPILING AND WIN32 AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    find_program(ZUMBREL_WINE wine)
    if(ZUMBREL_WINE)
        set(ZUMBREL_WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
        set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${ZUMBREL_WINE_PREFIX})
    else()
        message(WARNING "wine not found (Debian: wine64 wine): the Windows tests cannot run here")
    endif()
endif()
