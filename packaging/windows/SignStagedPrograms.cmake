# Run by CPack once the files to package are staged: signs the programs there, whose copies in the
# build directory were stripped on the way.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_DIRECTORY}/*.exe")
if(NOT programs)
    message(FATAL_ERROR "No program to sign in ${CPACK_TEMPORARY_DIRECTORY}")
endif()
execute_process(COMMAND "${CPACK_ZUMBREL_SIGN_SCRIPT}" ${programs} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "Signing the programs failed")
endif()
