// The IAD's own login: what the login sends at its "name:" and "password:" prompts, GBK
// bytes. The wizard takes it from its login settings; the command line also from its options.
#pragma once

#include <string>

struct LoginAccount {
    std::string user;
    std::string password;

    ~LoginAccount();  // the password is wiped, not just let go
};
