// A tiny telnet-side client for the lab: connects to ADDRESS:PORT and works through its steps,
//   await:TEXT   read until TEXT has come (10 s at most)
//   send:TEXT    send TEXT
//   end          read until the IAD closes the connection
// TEXT takes the scenario escapes (\r \n \xHH ...). Exits 0 when every step succeeded. It
// talks to the IAD's real addresses, so it runs only inside the lab's pc namespace.
#include <cstdio>
#include <cstring>
#include <string>

#include "tests/tools/posix_client.h"
#include "tools/fake_iad/lab_namespace.h"
#include "tools/fake_iad/scenario.h"

namespace {

int Fail(const std::string& what) {
    std::fprintf(stderr, "lab_client: %s\n", what.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string why;
    if (!fakeiad::InsideLabNamespace(&why))
        return Fail("refusing to run outside the lab: " + why);
    if (argc < 3)
        return Fail("usage: lab_client ADDRESS PORT [await:TEXT|send:TEXT|end]...");
    PosixClient client;
    if (int error = client.Connect(argv[1], static_cast<uint16_t>(std::stoi(argv[2]))))
        return Fail(std::string("connect: ") + std::strerror(error));
    for (int i = 3; i < argc; ++i) {
        std::string step = argv[i];
        if (step == "end") {
            if (client.ReadToEnd() == PosixClient::End::Open)
                return Fail("the IAD did not close the connection");
            continue;
        }
        size_t colon = step.find(':');
        std::string kind = step.substr(0, colon), error;
        size_t pos = 0;
        auto text = fakeiad::ParseQuoted("\"" + step.substr(colon + 1) + "\"", &pos, &error);
        if (colon == std::string::npos || !text || (kind != "await" && kind != "send"))
            return Fail("bad step " + step + (error.empty() ? "" : ": " + error));
        if (kind == "send" && !client.Send(*text))
            return Fail("send failed");
        if (kind == "await" && !client.Await(*text))
            return Fail("no \"" + fakeiad::EscapeBytes(*text) + "\" in \"" +
                        fakeiad::EscapeBytes(client.received) + "\"");
    }
    std::printf("%s\n", fakeiad::EscapeBytes(client.received).c_str());
    return 0;
}
