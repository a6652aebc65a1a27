#include "base/login_account.h"

#include "base/secret_memory.h"

LoginAccount::~LoginAccount() {
    WipeSecret(password);
}
