# SPDX-License-Identifier: MIT
# Read by cpack. Each package's description starts with its own synopsis;
# with a project-wide summary set, CPack would put that in front of each.
unset(CPACK_PACKAGE_DESCRIPTION_SUMMARY)
