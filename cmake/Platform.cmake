# Each question put to the operating system is answered in one place: platform/<Concern>.h, with
# <Concern>Posix.cpp and <Concern>Win32.cpp beside it, of which the build takes one.
#
# zumbrel_platform_sources(VAR stem...) appends to VAR each stem's header and this platform's
# implementation, e.g. platform/FileSystem → platform/FileSystem.h platform/FileSystemPosix.cpp.
function(zumbrel_platform_sources var)
    if(WIN32)
        set(flavour Win32)
    else()
        set(flavour Posix)
    endif()
    set(sources ${${var}})
    foreach(stem IN LISTS ARGN)
        list(APPEND sources ${stem}.h ${stem}${flavour}.cpp)
    endforeach()
    set(${var} ${sources} PARENT_SCOPE)
endfunction()
