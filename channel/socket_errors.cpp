/*
 * Sorts error codes by a fixed list; a code outside it, zero included, gives false.
 */
#include "channel/socket_errors.h"

#include <cerrno>

bool IsStoppingError(int code) {
    switch (code) {
        case ENETDOWN:
        case ECONNABORTED:
        case ECONNRESET:
        case ETIMEDOUT:
        case EPIPE:
            return true;
        default:
            return false;
    }
}
