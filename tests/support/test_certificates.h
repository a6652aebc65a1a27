// Certificates for a TLS server of a test's own: an authority, a server certificate for
// 127.0.0.1 signed by it (server.crt, server.key) and a second authority (other.crt) that
// signed nothing of the server's, made by openssl in `dir`.
#pragma once

#include <QProcess>
#include <QString>
#include <string>

inline bool MakeTestCertificates(const std::string& dir, std::string* why) {
    const std::string script =
        "set -e; cd '" + dir +
        "'\n"
        "key='-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes'\n"
        "openssl req -x509 $key -keyout ca.key -out ca.crt -subj /CN=queue-test-ca -days 2\n"
        "openssl req -x509 $key -keyout other.key -out other.crt -subj /CN=other-ca -days 2\n"
        "openssl req $key -keyout server.key -out server.csr -subj /CN=127.0.0.1\n"
        "printf 'subjectAltName=IP:127.0.0.1\\n' > san.ext\n"
        "openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial"
        " -out server.crt -days 2 -extfile san.ext\n";
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start("/bin/sh", {"-c", QString::fromStdString(script)});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        *why = "openssl: " + openssl.readAll().toStdString();
        return false;
    }
    return true;
}
