/*
 * Reads the user-scope file as INI text, one trimmed line at a time, and each bracketed header
 * switches whether the lines below it count. A file that cannot be opened gives no names.
 */
#pragma once

#include "CSettingsStore.h"

#include <QFile>
#include <QString>

#include <string>
#include <vector>

// The value names of `section` in the order the store's user file lists them.
inline std::vector<std::string> ValueNamesInUserStore(const CSettingsStore& store, const std::string& section)
{
    QFile file(QString::fromStdString(store.Path(CSettingsStore::Scope::User)));
    std::vector<std::string> names;
    if (!file.open(QIODevice::ReadOnly))
        return names;
    bool inSection = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith('[')) {
            inSection = line == "[" + QString::fromStdString(section) + "]";
            continue;
        }
        const int eq = line.indexOf('=');
        // eq > 0 skips lines without '=' and lines that start with it.
        if (inSection && eq > 0)
            names.push_back(line.left(eq).trimmed().toStdString());
    }
    return names;
}
