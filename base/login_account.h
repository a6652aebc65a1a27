// The IAD's own login: what the login sends at its "name:" and "password:" prompts, GBK
// bytes. The wizard takes it from its login settings; the command line also from its options.
#pragma once

#include <string>
#include <utility>

// Where a login's values came from: a refused login says so, since that is where to mend it.
enum class LoginOrigin {
    Defaults,      // the factory login: no login settings file was read
    SettingsFile,  // the login settings file
    Option,        // the command line's --login-user
};

struct LoginAccount {
    LoginAccount(std::string user = {}, std::string password = {},
                 LoginOrigin origin = LoginOrigin::Defaults, std::string settingsPath = {})
        : user(std::move(user)),
          password(std::move(password)),
          origin(origin),
          settingsPath(std::move(settingsPath)) {}

    std::string user;
    std::string password;
    LoginOrigin origin;
    std::string settingsPath;  // the login settings file that was read or looked for, escaped

    ~LoginAccount();  // the password is wiped, not just let go
};
