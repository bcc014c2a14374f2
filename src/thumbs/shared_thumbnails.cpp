#include "thumbs/shared_thumbnails.h"

#include "formats/photo_file.h"
#include "platform/regular_file.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QTemporaryFile>
#include <QUrl>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

#ifndef PELAMIRA_VERSION
#error "PELAMIRA_VERSION names the program's version in the cache's entries"
#endif

namespace pelamira {

namespace {

const char kUriKey[] = "Thumb::URI";
const char kMTimeKey[] = "Thumb::MTime";
const char kSizeKey[] = "Thumb::Size";
const char kMimeKey[] = "Thumb::Mimetype";
const char kWidthKey[] = "Thumb::Image::Width";
const char kHeightKey[] = "Thumb::Image::Height";
const char kSoftwareKey[] = "Software";
// The reason a photo failed, for the message the user sees; the standard lets programs add keys.
const char kErrorKey[] = "X-Pelamira::Error";

// PNG's zlib level 1: the files come out about a fifth larger than at the default level and are
// written in about half the time, on the decoding threads.
constexpr int kPngQuality = 80;

// A thumbnail made by rounding another way may be a pixel short of what was computed here.
constexpr int kSlack = 1;
// No thumbnail of the standard is larger; a file that claims more is not decoded.
constexpr int kLargestThumbnail = 1024 + kSlack;

// Opens a cache file for reading. The cache is shared with every program of the user's, so
// whatever sits at the path may have been planted: a FIFO would block open() for ever and a link
// may lead anywhere. Only a regular file that is no link is opened, without ever blocking.
bool openCacheFile(const std::string& path, QFile& file)
{
    RegularFile opened = openRegularFile(path, Links::Refuse);
    if (!opened)
        return false;
    const int fd = opened.fd.release();
    if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
    return false;
}

// Reads the PNG unless its header claims a picture no thumbnail has.
bool readThumbnail(QImageReader& reader, QImage& image)
{
    const QSize claimed = reader.size();
    if (claimed.isValid() && (claimed.width() > kLargestThumbnail || claimed.height() > kLargestThumbnail))
        return false;
    return reader.read(&image) && !image.isNull();
}

bool covers(QSize image, QSize needed)
{
    return image.width() + kSlack >= needed.width() && image.height() + kSlack >= needed.height();
}

// Makes every missing folder of the path, each readable by the user alone.
bool makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/')
            continue;
        const std::string part = path.substr(0, at);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st { };
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

SharedThumbnails::SharedThumbnails(std::string folder)
    : folder_(std::move(folder))
{
}

std::shared_ptr<const SharedThumbnails> SharedThumbnails::fromEnvironment()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return std::make_shared<const SharedThumbnails>(std::string(cache) + "/thumbnails");
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::make_shared<const SharedThumbnails>(std::string(home) + "/.cache/thumbnails");
    return nullptr;
}

std::string SharedThumbnails::uriOf(const std::string& path)
{
    const QString absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    // QUrl leaves ";", "[" and "]" of a path as they are; GLib-based file managers escape them (as
    // RFC 2396 asks of the latter two), and a thumbnail is found only under the same name.
    QByteArray uri = QUrl::fromLocalFile(absolute).toEncoded();
    uri.replace(";", "%3B").replace("[", "%5B").replace("]", "%5D");
    return uri.toStdString();
}

std::string SharedThumbnails::nameOf(const std::string& path)
{
    const QByteArray uri = QByteArray::fromStdString(uriOf(path));
    return QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex().toStdString() + ".png";
}

const char* SharedThumbnails::sizeFolder(int size)
{
    switch (size) {
    case 128:
        return "normal";
    case 256:
        return "large";
    case 512:
        return "x-large";
    case 1024:
        return "xx-large";
    default:
        return "";
    }
}

std::string SharedThumbnails::failureFolder()
{
    return std::string("fail/pelamira-") + PELAMIRA_VERSION;
}

std::string SharedThumbnails::thumbnailPath(const std::string& path, int size) const
{
    return folder_ + "/" + sizeFolder(size) + "/" + nameOf(path);
}

std::string SharedThumbnails::failurePath(const std::string& path) const
{
    return folder_ + "/" + failureFolder() + "/" + nameOf(path);
}

void SharedThumbnails::removeLeftTemporaries(std::int64_t nowSeconds) const
{
    std::vector<std::string> folders { folder_ + "/" + failureFolder() };
    for (const int size : kSizes)
        folders.push_back(folder_ + "/" + sizeFolder(size));
    for (const std::string& folder : folders) {
        DIR* dir = ::opendir(folder.c_str());
        if (!dir)
            continue;
        std::vector<std::string> left;
        while (const dirent* entry = ::readdir(dir)) {
            // Only what write() makes: "<md5>.png.XXXXXX"; other programs' files stay.
            const std::string name = entry->d_name;
            if (name.size() == 32 + 4 + 7 && name.compare(32, 5, ".png.") == 0 && isLeftTemporaryName(name, false))
                left.push_back(folder + "/" + name);
        }
        ::closedir(dir);
        for (const std::string& path : left) {
            struct stat st { };
            if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtim.tv_sec + 60 < nowSeconds)
                ::unlink(path.c_str());
        }
    }
}

QSize SharedThumbnails::thumbnailSize(QSize photo, int size)
{
    if (photo.isEmpty() || (photo.width() <= size && photo.height() <= size))
        return photo;
    return photo.scaled(size, size, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

int SharedThumbnails::sizeCovering(QSize photo, QSize needed)
{
    for (int size : kSizes) {
        const QSize thumbnail = thumbnailSize(photo, size);
        if (thumbnail == photo
            || (thumbnail.width() >= needed.width() && thumbnail.height() >= needed.height()))
            return size;
    }
    return 0;
}

bool SharedThumbnails::valid(const QImage& image, const std::string& path, const FileStamp& stamp) const
{
    if (image.text(kUriKey) != text(uriOf(path))
        || image.text(kMTimeKey) != QString::number(stamp.modifiedSeconds))
        return false;
    const QString size = image.text(kSizeKey);
    return size.isEmpty() || size == QString::number(stamp.size);
}

QImage SharedThumbnails::find(
    const std::string& path, const FileStamp& stamp, int size, QSize needed, QSize photo) const
{
    const QString uri = text(uriOf(path));
    for (int candidate : kSizes) {
        if (candidate < size)
            continue;
        QFile file;
        if (!openCacheFile(thumbnailPath(path, candidate), file))
            continue;
        QImageReader reader(&file, "png");
        // Text before the pixels tells a thumbnail of another file without decoding it.
        const QString early = reader.text(kUriKey);
        if (!early.isEmpty() && early != uri)
            continue;
        QImage image;
        if (!readThumbnail(reader, image) || !valid(image, path, stamp))
            continue;
        if (covers(image.size(), needed) || covers(image.size(), photo))
            return image.convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

std::optional<std::string> SharedThumbnails::failure(const std::string& path, const FileStamp& stamp) const
{
    QFile file;
    if (!openCacheFile(failurePath(path), file))
        return std::nullopt;
    QImageReader reader(&file, "png");
    QImage image;
    if (!readThumbnail(reader, image) || !valid(image, path, stamp))
        return std::nullopt;
    const QString message = image.text(kErrorKey);
    return message.isEmpty() ? std::string(kPhotoBroken) : message.toStdString();
}

bool SharedThumbnails::write(const std::string& folder, const std::string& name, const QImage& image) const
{
    if (!makeFolders(folder))
        return false;
    const std::string target = folder + "/" + name;
    // Written beside its final name and renamed over it: a reader sees the old file or the new
    // one, never a part of one. QTemporaryFile makes it 0600.
    QTemporaryFile file(text(target + ".XXXXXX"));
    file.setAutoRemove(false);
    if (!file.open())
        return false;
    const std::string temporary = file.fileName().toStdString();
    QImageWriter writer(&file, "png");
    writer.setQuality(kPngQuality);
    bool written = writer.write(image) && file.flush();
    written = written && ::fchmod(file.handle(), 0600) == 0;
    file.close();
    written = written && file.error() == QFileDevice::NoError;
    if (!written || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool SharedThumbnails::store(
    const std::string& path, const FileStamp& stamp, QImage upright, QSize photo, int size) const
{
    const QSize target = thumbnailSize(photo, size);
    if (target.isEmpty() || upright.isNull() || !covers(upright.size(), target) || !*sizeFolder(size))
        return false;
    // Held once only, so that the keys set below do not copy the pixels.
    QImage thumbnail = upright.size() == target
        ? std::move(upright)
        : upright.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    upright = QImage();
    thumbnail.convertTo(QImage::Format_RGB32);
    thumbnail.setText(kUriKey, text(uriOf(path)));
    thumbnail.setText(kMTimeKey, QString::number(stamp.modifiedSeconds));
    thumbnail.setText(kSizeKey, QString::number(stamp.size));
    thumbnail.setText(kMimeKey, QStringLiteral("image/jpeg"));
    thumbnail.setText(kWidthKey, QString::number(photo.width()));
    thumbnail.setText(kHeightKey, QString::number(photo.height()));
    thumbnail.setText(kSoftwareKey, QStringLiteral("Pelamira " PELAMIRA_VERSION));
    return write(folder_ + "/" + sizeFolder(size), nameOf(path), thumbnail);
}

bool SharedThumbnails::storeFailure(
    const std::string& path, const FileStamp& stamp, const std::string& message) const
{
    QImage entry(1, 1, QImage::Format_ARGB32);
    entry.fill(Qt::transparent);
    entry.setText(kUriKey, text(uriOf(path)));
    entry.setText(kMTimeKey, QString::number(stamp.modifiedSeconds));
    entry.setText(kSizeKey, QString::number(stamp.size));
    entry.setText(kSoftwareKey, QStringLiteral("Pelamira " PELAMIRA_VERSION));
    entry.setText(kErrorKey, text(message));
    return write(folder_ + "/" + failureFolder(), nameOf(path), entry);
}

} // namespace pelamira
