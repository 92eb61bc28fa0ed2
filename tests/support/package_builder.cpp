/*
 * Builds test ZIP archives with libzip. write_package adds the members in order: a name ending in
 * "/" becomes a directory entry, and anything else becomes a file read from its buffer, with
 * PKWARE encryption when marked. The data is written only at zip_close. lines_of makes CR-ended
 * filler content.
 */
#include "package_builder.h"

#include <stdexcept>
#include <string>

#include <QFile>

#include <zip.h>

namespace zova::test {

void write_package(const QString& path, const QList<PackageMember>& members,
                   const QString& password)
{
    int code = ZIP_ER_OK;
    // ZIP_TRUNCATE replaces any existing archive at path instead of adding to it.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("write_package: open: " + message);
    }
    // fail discards the archive, so no partial file is written, then throws; control never returns
    // to the loop.
    auto fail = [archive](const char* step) {
        const std::string message = zip_error_strerror(zip_get_error(archive));
        zip_discard(archive);
        throw std::runtime_error(std::string("write_package: ") + step + ": " + message);
    };
    const QByteArray secret = password.toUtf8();
    for (const PackageMember& m : members) {
        const QByteArray name = m.name.toUtf8();
        if (m.name.endsWith(QLatin1Char('/'))) {
            if (zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                fail("directory");
            continue;
        }
        // libzip reads the data only in zip_close; the caller's members outlive it.
        zip_source_t* source =
            zip_source_buffer(archive, m.data.constData(), zip_uint64_t(m.data.size()), 0);
        if (!source)
            fail("source");
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // A source that zip_file_add rejected still belongs to the caller and is freed here.
            zip_source_free(source);
            fail("add");
        }
        if (m.encrypted && zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_TRAD_PKWARE,
                                                   secret.constData()) != 0)
            fail("encryption");
    }
    // A failed zip_close leaves the archive open, so the discard in fail still applies.
    if (zip_close(archive) != 0)
        fail("close");
}

QByteArray lines_of(char c, int lines)
{
    QByteArray data;
    for (int i = 0; i < lines; ++i)
        data += QByteArray(19, c) + '\r';
    return data;
}

} // namespace zova::test
