#pragma once
// Proxy settings as CatSync keeps them; read by SVNClient::SetProxy and the download.

#include <string>

struct ProxySettings {
    bool useProxy = false;
    std::string host;
    std::string port;
    std::string userName;
    std::string password;
};
