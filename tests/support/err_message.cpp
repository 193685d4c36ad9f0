/*
 * Runs f, turning a thrown Err into its message and no Err into an empty string.
 */
#include "tests/support/err_message.h"

#include "app/err.h"

QString err_message(const std::function<void()>& f) {
    try {
        f();
    } catch (const Err& e) {
        return e.message();
    }
    return QString();
}
