# Read by cpack before it makes each package. Without dpkg-shlibdeps CPack would quietly make a
# Debian package that depends on none of the libraries the program links (Qt, SQLite).
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(CINODEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
    if(NOT CINODEX_DPKG_SHLIBDEPS)
        message(FATAL_ERROR "dpkg-shlibdeps was not found: install the package dpkg-dev")
    endif()
endif()
