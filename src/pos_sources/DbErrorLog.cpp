/*
 * Logs the exception now being handled, by rethrowing it and catching it by type.
 */
#include "pos_sources/DbErrorLog.h"

#include "core/ErrorNumbers.h"
#include "core/basEnvironment.h"
#include "pos_sources/PosConnection.h"

#include <exception>

namespace tolvex {

void logCurrentError(const std::string& procedure, const std::string& context) {
    try {
        // Outside a catch block there is no exception to rethrow, and std::terminate is called.
        throw;
    } catch (const DbError& e) {
        Error_Log(e.number, procedure, context, e.what());
    } catch (const std::exception& e) {
        Error_Log(errors::kUnspecifiedError, procedure, context, e.what());
    } catch (...) {
        Error_Log(errors::kUnspecifiedError, procedure, context, "Unexpected error");
    }
}

} // namespace tolvex
