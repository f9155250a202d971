#include "catsync/proxy_protect.h"

#include "platform/user_folders.h"
#include "support/trace.h"

#include <sodium.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Key = std::vector<unsigned char>;

bool InitSodium() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool ReadKey(const std::string& path, Key& key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
              st.st_size == static_cast<off_t>(crypto_secretbox_KEYBYTES);
    if (ok && (st.st_mode & 077) != 0)
        ok = ::fchmod(fd, 0600) == 0; // a key others could read protects nothing
    if (ok) {
        key.assign(crypto_secretbox_KEYBYTES, 0);
        ok = ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
    }
    ::close(fd);
    if (!ok && !key.empty())
        sodium_memzero(key.data(), key.size());
    return ok;
}

// Writes a new key under a temporary name and links it into place, so a
// reader never sees half a key and two first uses at once agree on one key.
bool CreateKey(const std::string& path) {
    std::string folder = FolderOf(path);
    if (!platform::MakeFolders(folder, 0700))
        return false;
    std::string temp = path + ".new" + std::to_string(::getpid());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    unsigned char key[crypto_secretbox_KEYBYTES];
    randombytes_buf(key, sizeof key);
    bool ok = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key);
    sodium_memzero(key, sizeof key);
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST)
        ok = false;
    ::unlink(temp.c_str());
    return ok;
}

bool GetKey(const std::string& path, bool create, Key& key) {
    if (!InitSodium() || path.empty())
        return false;
    if (ReadKey(path, key))
        return true;
    if (!create)
        return false;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return false; // present but unusable: never replace it, older values depend on it
    return CreateKey(path) && ReadKey(path, key);
}

} // namespace

std::string ProxyKeyFilePath() {
    std::string state = platform::UserStateFolder();
    if (!state.empty())
        return state + "/vorlan/CatSync.key";
    return platform::UserSettingsPath("CatSync.key");
}

bool IsProtectedValue(const std::string& stored) {
    return stored.rfind(kProtectedPrefix, 0) == 0;
}

std::optional<std::string> ProtectProxyPassword(const std::string& clear, const std::string& keyFile) {
    if (clear.empty())
        return std::string();
    Key key;
    if (!GetKey(keyFile, true, key)) {
        ZntTraceIn0(1, "No key to protect the proxy password, it is not stored");
        return std::nullopt;
    }
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    unsigned char* nonce = box.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), nonce,
                          key.data());
    sodium_memzero(key.data(), key.size());
    std::string text(sodium_base64_encoded_len(box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), box.data(), box.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(std::char_traits<char>::length(text.c_str()));
    return kProtectedPrefix + text;
}

std::string UnprotectProxyPassword(const std::string& stored, const std::string& keyFile) {
    if (!IsProtectedValue(stored))
        return stored;
    std::string encoded = stored.substr(std::char_traits<char>::length(kProtectedPrefix));
    if (encoded.empty())
        return stored;
    std::vector<unsigned char> box(encoded.size());
    std::size_t length = 0;
    if (!InitSodium() ||
        sodium_base642bin(box.data(), box.size(), encoded.data(), encoded.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return stored;
    Key key;
    if (!GetKey(keyFile, false, key))
        return stored;
    std::string clear(length - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    int result = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                            box.data() + crypto_secretbox_NONCEBYTES,
                                            length - crypto_secretbox_NONCEBYTES, box.data(), key.data());
    sodium_memzero(key.data(), key.size());
    if (result != 0)
        return stored;
    return clear;
}
