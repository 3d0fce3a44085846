#include "models/data_readers.h"

#include <algorithm>

bool DataReaders::declare(DataReader reader) {
  readers().push_back(std::move(reader));
  return true;
}

const std::vector<DataReader>& DataReaders::all() { return readers(); }

void DataReaders::changed(rx::ProviderContainer& container, const DataChange& change) {
  for (const DataReader& reader : readers()) {
    const bool reads = std::any_of(change.changed.begin(), change.changed.end(), [&reader](StoredData written) {
      return std::find(reader.reads.begin(), reader.reads.end(), written) != reader.reads.end();
    });
    if (reads) reader.invalidate(container, change);
  }
}

std::vector<DataReader>& DataReaders::readers() {
  // Filled while the library's globals are made, in no fixed order across files: made on first use.
  static std::vector<DataReader> declared;
  return declared;
}
