/*
 * System calls report through errno too, so CRuntimeError serves for both.
 */
#include "SystemError.h"

std::error_code LastError()
{
    return CRuntimeError();
}
