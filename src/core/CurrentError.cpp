/*
 * Turns the exception now being handled into an error-log number and description by rethrowing it
 * and catching it by type.
 */
#include "core/CurrentError.h"

#include "core/ErrorNumbers.h"

#include <exception>
#include <new>

namespace tolvex {

// NumberedError derives from std::exception, so its handler must come first or its own number
// would be lost.
ErrorInfo currentError(long otherNumber) {
    try {
        throw;
    } catch (const NumberedError& e) {
        return {e.errorNumber(), e.what()};
    } catch (const std::bad_alloc&) {
        return {errors::kOutOfMemory, "Out of memory"};
    } catch (const std::out_of_range& e) {
        return {errors::kSubscriptOutOfRange, e.what()};
    } catch (const std::exception& e) {
        return {otherNumber, e.what()};
    } catch (...) {
        return {otherNumber, "Unknown error"};
    }
}

} // namespace tolvex
