/*
 * Merges several downloads into one statement in bank order, and trims a statement to what follows
 * a given record. MergeDownloads sorts light references to the rows, drops a row that another
 * download already supplied, and refuses the merge when two downloads disagree. Beside the merged
 * list it fills `origins`, one per record, which lead a record back to its file and line.
 * KeepRecordsAfter then relies on empty `origins` meaning that the list came from a single file.
 */
#include "Downloads.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <unordered_map>

#include "FormatText.h"
#include "platform/Catalogue.h"

namespace {

// A row by its position in the downloads, so that sorting moves two indexes rather than a record.
// It holds good only while the downloads stay unchanged.
struct Entry {
    std::size_t download;
    std::size_t index;
};

// The transaction id's parts: two rows with the same date and sequence number are the same
// transaction to the bank and to every finance application.
struct IdKey {
    std::int32_t year, month, day;
    std::int64_t serial;
    friend bool operator==(const IdKey&, const IdKey&) = default;
};

struct IdKeyHash {
    std::size_t operator()(const IdKey& key) const
    {
        std::size_t h = std::hash<std::int64_t>{}(key.serial);
        for (const std::int32_t part : {key.year, key.month, key.day})
            h = h * 1000003u ^ std::hash<std::int32_t>{}(part);
        return h;
    }
};

// Only the date goes into the key, whereas SameFields compares `time` whole: rows of two files
// that share an id but differ elsewhere in `time` count as a contradiction, not as a repeat.
IdKey IdOf(const Transaction& record)
{
    return {record.time.year, record.time.month, record.time.day, record.serial};
}

bool SameFields(const Transaction& a, const Transaction& b)
{
    return a.time == b.time && a.serial == b.serial && a.name == b.name && a.type == b.type && a.amount == b.amount &&
           a.balance == b.balance;
}

bool SameBank(const BankIdentity& a, const BankIdentity& b)
{
    return a.org == b.org && a.bankId == b.bankId && a.branchId == b.branchId;
}

} // namespace

std::string PlainDate(const Timestamp& t)
{
    // Three ints of up to 11 characters, two slashes and the terminator take 36 bytes at most, so
    // even an absurd date is not cut short.
    char text[48];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", static_cast<int>(t.year), static_cast<int>(t.month),
                  static_cast<int>(t.day));
    return text;
}

// Needs at least one download, since the first supplies the bank. A refusal leaves `downloads` as
// it was and `merged` with its names alone; success empties `downloads`.
ConvertStatus MergeDownloads(std::vector<Download>& downloads, MergedStatement& merged)
{
    merged = MergedStatement();
    for (const Download& download : downloads)
        merged.names.push_back(download.name);
    // A single file keeps its order and its own line numbers, and `origins` stays empty.
    if (downloads.size() == 1) {
        merged.list = std::move(downloads.front().list);
        downloads.clear();
        return {};
    }

    std::size_t total = 0;
    std::size_t nameBytes = 0;
    for (std::size_t d = 0; d < downloads.size(); ++d) {
        TransactionList& list = downloads[d].list;
        if (d != 0 && !SameBank(list.bank().identity, downloads[0].list.bank().identity)) {
            return {ConvertError::BadFormat, 1,
                    FormatText(Translate("the file is from another bank than %s"), downloads[0].name.c_str()), d};
        }
        total += list.size();
        nameBytes += list.names().size();
    }

    std::vector<Entry> entries;
    entries.reserve(total);
    for (std::size_t d = 0; d < downloads.size(); ++d) {
        for (std::size_t i = 0; i < downloads[d].list.size(); ++i)
            entries.push_back({d, i});
    }
    const auto recordOf = [&](const Entry& e) { return downloads[e.download].list.at(e.index); };
    // Stability matters for rows with equal keys: they stay in download order, then file order, so
    // the earlier download's row is the one kept.
    std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        return BankOrderOf(recordOf(a)) < BankOrderOf(recordOf(b));
    });

    // The first row met with each id. A row of the same file with the same id is that file's own
    // repeat, which the checks warn of; a row of another file is either the same transaction again or
    // a contradiction between the two downloads.
    std::unordered_map<IdKey, Entry, IdKeyHash> firstWithId;
    firstWithId.reserve(total);
    std::vector<Entry> kept;
    kept.reserve(total);
    for (const Entry& entry : entries) {
        const Transaction record = recordOf(entry);
        const auto [found, inserted] = firstWithId.try_emplace(IdOf(record), entry);
        if (!inserted && found->second.download != entry.download) {
            const Entry& other = found->second;
            if (SameFields(recordOf(other), record))
                continue;
            return {ConvertError::BadFormat, downloads[entry.download].list.lineOf(entry.index),
                    FormatText(Translate("the date %s and sequence number %s are in %s too, on line %s, with other "
                                         "fields"),
                               PlainDate(record.time).c_str(), std::to_string(record.serial).c_str(),
                               downloads[other.download].name.c_str(),
                               std::to_string(downloads[other.download].list.lineOf(other.index)).c_str()),
                    entry.download};
        }
        kept.push_back(entry);
    }

    // The room for names is summed before repeats were dropped, while the record count is exact.
    merged.list.reserve(kept.size(), nameBytes);
    merged.list.setBank(downloads[0].list.bank());
    for (const Download& download : downloads) {
        for (const FileIdentity& file : download.list.sources())
            merged.list.addSource(file);
    }
    merged.origins.reserve(kept.size());
    for (const Entry& entry : kept) {
        // The line given here is the record's 1-based place in the merged list; record i's real
        // line is in `origins[i]`.
        merged.list.add(recordOf(entry), merged.list.size() + 1);
        merged.origins.push_back({entry.download, downloads[entry.download].list.lineOf(entry.index)});
    }
    downloads.clear();
    return {};
}

void KeepRecordsAfter(MergedStatement& statement, const BankOrderKey& last)
{
    TransactionList kept;
    std::vector<RecordOrigin> origins;
    kept.setBank(statement.list.bank());
    for (const FileIdentity& file : statement.list.sources())
        kept.addSource(file);
    for (std::size_t i = 0; i < statement.list.size(); ++i) {
        const Transaction record = statement.list.at(i);
        // Strictly after: a record whose key equals `last` is dropped too.
        if (!(last < BankOrderOf(record)))
            continue;
        // One file's records keep their own lines; a merged statement's are numbered in order, with
        // their files' lines in the origins.
        if (statement.origins.empty()) {
            kept.add(record, statement.list.lineOf(i));
        } else {
            kept.add(record, kept.size() + 1);
            origins.push_back(statement.origins[i]);
        }
    }
    // Replaced only now, as the loop reads the old list and origins. `names` stays whole, so the
    // download indexes in the origins still fit.
    statement.list = std::move(kept);
    statement.origins = std::move(origins);
}
