# Runs inside CPack before the package is put together. Without
# dpkg-shlibdeps CPack would quietly write a package without a Depends
# field, which installs and then fails to start: stop instead.
find_program(_shlibdeps dpkg-shlibdeps)
if(NOT _shlibdeps)
  message(FATAL_ERROR "dpkg-shlibdeps (package dpkg-dev) is needed to find the package's dependencies")
endif()
