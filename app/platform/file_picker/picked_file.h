#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One file the user chose in the file picker: its name as the picker shows it, its path on this computer
// (empty when the picker gives none) and, when the picker read it along, its contents.
struct PickedFile {
  QString name;
  QString path;
  std::optional<QByteArray> contents;

  bool operator==(const PickedFile&) const = default;
};
