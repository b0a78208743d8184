// The station store in a SQLite database (Debian's libsqlite3): WAL, so that readers go on while a
// watch writes; one transaction per change, so that a program killed at any moment leaves the
// store as its last commit left it.
#include "station/StationStore.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>
#include <utility>

namespace {

// Reason gives this wait in whole seconds by integer division, 5000 / 1000 = 5, so a value such as
// 2500 would be reported as 2 s.
constexpr int kBusyMilliseconds = 5000;
// The shorter wait of TryBegin, which puts the longer one back before it returns.
constexpr int kTryMilliseconds = 100;

// The schema of kSchemaVersion. Blocks are found by time through blocks_time, which holds what the
// search needs, so that only the blocks found are read from the table.
const char* const kSchema = R"(
CREATE TABLE captures(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL,
  start TEXT,
  period REAL,
  utc_offset_minutes INTEGER,
  head INTEGER NOT NULL,
  bytes INTEGER NOT NULL,
  lines INTEGER NOT NULL,
  first_instant REAL);
CREATE TABLE blocks(
  capture INTEGER NOT NULL REFERENCES captures(id),
  first_line INTEGER NOT NULL,
  line_count INTEGER NOT NULL,
  first_byte INTEGER NOT NULL,
  byte_count INTEGER NOT NULL,
  hash INTEGER NOT NULL,
  min_instant REAL,
  max_instant REAL,
  bytes BLOB NOT NULL,
  UNIQUE(capture, first_line));
CREATE INDEX blocks_time ON blocks(min_instant, max_instant, capture, first_line);
CREATE TABLE events(
  capture INTEGER NOT NULL REFERENCES captures(id),
  event TEXT NOT NULL,
  clam INTEGER NOT NULL,
  start_line INTEGER NOT NULL,
  phase TEXT NOT NULL,
  time TEXT,
  line INTEGER,
  start TEXT,
  start_instant REAL,
  "end" TEXT,
  end_line INTEGER,
  duration_s REAL,
  lowest_opening_pct REAL,
  closed INTEGER,
  healthy INTEGER,
  needed INTEGER,
  animals TEXT,
  UNIQUE(capture, event, clam, start_line));
CREATE INDEX events_start ON events(start_instant);
)";

// CaptureFrom reads these by position, id at 0 to first_instant at 8, so a change of order here
// must be made there too.
const char* const kCaptureColumns = "id, name, start, period, utc_offset_minutes, head, bytes, lines, first_instant";
// IS NULL gives 0 or 1, so captures without a first instant come after those with one. The id at
// the end settles ties, which makes the order the same at every query.
const char* const kCaptureOrder = "first_instant IS NULL, first_instant, name, id";
// SpanFrom reads the columns in this order and PutBlock binds its parameters 2 to 8 in it.
// CopyBlocks uses the list on both sides of its INSERT ... SELECT.
const char* const kBlockColumns = "first_line, line_count, first_byte, byte_count, hash, min_instant, max_instant";

// The low byte is the primary code and the bits above it tell the variant: 517
// (SQLITE_BUSY_SNAPSHOT) & 0xff is 5, SQLITE_BUSY.
bool IsBusy(int code)
{
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// Some of the texts come from the connection's last error, so this must be called before the
// connection is closed or used for anything else.
std::string Reason(int code, sqlite3* db)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return "locked by another program (waited " + std::to_string(kBusyMilliseconds / 1000) +
               " s); nothing was changed, try again once it is done";
    case SQLITE_NOTADB:
        return "not a station store: the file is not a SQLite database";
    case SQLITE_READONLY:
        return "cannot be written: it is read-only";
    case SQLITE_FULL:
        return "the disk is full; what was being written was not kept";
    case SQLITE_CORRUPT:
        return "damaged: " + std::string(sqlite3_errmsg(db));
    case SQLITE_CANTOPEN:
        // The system's error number is 0 when the failure did not come from the system; then
        // SQLite's own text is used.
        return "cannot be opened: " +
               std::string(sqlite3_system_errno(db) ? std::strerror(sqlite3_system_errno(db)) : sqlite3_errmsg(db));
    default:
        return sqlite3_errmsg(db);
    }
}

// One prepared statement, finalized with the object, which is why it cannot be copied. It must go
// before its connection is closed, and the path it is given must outlive it, as only a reference
// is kept.
class Statement
{
public:
    Statement(sqlite3* db, const std::string& path, const std::string& sql) : m_db(db), m_path(path)
    {
        // If this throws, the destructor does not run, but nothing leaks: after a failed prepare
        // SQLite leaves the statement null.
        Check(sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_statement, nullptr));
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1, while the columns read below count from 0. Each call returns the
    // statement, so that binds can be chained up to Run.
    Statement& Bind(int at, std::int64_t value)
    {
        Check(sqlite3_bind_int64(m_statement, at, value));
        return *this;
    }
    // SQLite's integers are signed, so the 64 bits are kept as they are: a hash of all ones is
    // stored as -1, and Unsigned turns it back. SQL compares the signed values, so order holds
    // only for numbers below 2^63.
    Statement& Bind(int at, std::uint64_t value) { return Bind(at, static_cast<std::int64_t>(value)); }
    Statement& Bind(int at, int value) { return Bind(at, static_cast<std::int64_t>(value)); }
    Statement& Bind(int at, double value)
    {
        Check(sqlite3_bind_double(m_statement, at, value));
        return *this;
    }
    // Empty text is NULL.
    Statement& Bind(int at, const std::string& text)
    {
        // A column declared NOT NULL, such as captures.name, therefore refuses empty text, and Run
        // throws.
        if (text.empty())
            return Null(at);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the text may be a temporary.
        Check(sqlite3_bind_text(m_statement, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    template <class T>
    Statement& Bind(int at, const std::optional<T>& value)
    {
        // An absent value becomes NULL, which keeps it apart from a 0 that was measured.
        return value ? Bind(at, *value) : Null(at);
    }
    Statement& Blob(int at, const std::uint8_t* data, std::size_t size)
    {
        // A null pointer would bind NULL, which the NOT NULL column of the bytes refuses, so an
        // empty blob gets a pointer to something. SQLITE_STATIC means no copy is made: the bytes
        // must stay in place until the statement has run.
        Check(sqlite3_bind_blob64(m_statement, at, size ? data : reinterpret_cast<const std::uint8_t*>(""), size,
                                  SQLITE_STATIC));
        return *this;
    }
    Statement& Null(int at)
    {
        Check(sqlite3_bind_null(m_statement, at));
        return *this;
    }

    // True while a row is there.
    bool Step()
    {
        const int code = sqlite3_step(m_statement);
        if (code == SQLITE_ROW)
            return true;
        // SQLITE_DONE is not SQLITE_OK, and Check would throw on it, so the normal end is taken
        // out first.
        if (code != SQLITE_DONE)
            Check(code);
        return false;
    }
    void Run()
    {
        while (Step()) {
        }
        // SQLite refuses new binds on a statement that has been stepped and not reset, and the
        // statements the store keeps are bound again at each call. The old bindings stay until
        // they are overwritten.
        sqlite3_reset(m_statement);
    }
    // For a statement left on a row: it ends that row, after which pointers from BlobData are no
    // longer valid, and sets the parameters back to NULL.
    void Reset()
    {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::uint64_t Unsigned(int column) const { return static_cast<std::uint64_t>(Int(column)); }
    bool IsNull(int column) const { return sqlite3_column_type(m_statement, column) == SQLITE_NULL; }
    // SQLite reads NULL as 0.0, so the column's type is asked first.
    std::optional<double> Real(int column) const
    {
        return IsNull(column) ? std::nullopt : std::optional<double>(sqlite3_column_double(m_statement, column));
    }
    std::string Text(int column) const
    {
        // The text is fetched before its length, because fetching may convert the value and so
        // change its byte count. With the length taken from SQLite, a zero byte within the text
        // does not cut it short.
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                    : std::string();
    }
    // The memory is SQLite's and holds only until the next step, reset or the statement's end. An
    // empty blob gives null.
    const std::uint8_t* BlobData(int column) const
    {
        return static_cast<const std::uint8_t*>(sqlite3_column_blob(m_statement, column));
    }
    std::size_t BlobSize(int column) const { return static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)); }

private:
    void Check(int code) const
    {
        if (code != SQLITE_OK)
            throw StoreError(m_path, Reason(code, m_db), IsBusy(code));
    }

    sqlite3* m_db;
    const std::string& m_path;
    sqlite3_stmt* m_statement = nullptr;
};

// Expects the columns of kCaptureColumns from position 0. A NULL start or offset leaves that field
// as a new StoredCapture has it.
StoredCapture CaptureFrom(const Statement& row)
{
    StoredCapture capture;
    capture.id = row.Int(0);
    capture.name = row.Text(1);
    if (!row.IsNull(2))
        capture.time.start = ParseTimestamp(row.Text(2));
    capture.time.period = row.Real(3);
    if (!row.IsNull(4))
        capture.time.utcOffsetMinutes = static_cast<int>(row.Int(4));
    capture.head = row.Unsigned(5);
    capture.bytes = row.Unsigned(6);
    capture.lines = row.Unsigned(7);
    capture.firstInstant = row.Real(8);
    return capture;
}

// The block's columns, from `first` on, in the order of kBlockColumns.
BlockSpan SpanFrom(const Statement& row, int first)
{
    BlockSpan span;
    span.firstLine = row.Unsigned(first);
    span.lineCount = row.Unsigned(first + 1);
    span.firstByte = row.Unsigned(first + 2);
    span.byteCount = row.Unsigned(first + 3);
    span.hash = row.Unsigned(first + 4);
    span.minInstant = row.Real(first + 5);
    span.maxInstant = row.Real(first + 6);
    return span;
}

// One connection and what is prepared on it. Apart from making the schema, the methods that change
// data open no transaction: the caller puts them between Begin or TryBegin and Commit or Rollback,
// so that they are kept or dropped together.
class SqliteStore : public StationStore
{
public:
    SqliteStore(const std::string& path, bool create) : m_path(path)
    {
        // Without SQLITE_OPEN_CREATE a missing file is an error rather than a new empty database.
        const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
        const int code = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (code != SQLITE_OK) {
            // The text is taken before the close, since it belongs to the connection. A failed
            // open usually still leaves a handle, which has to be closed.
            const std::string reason = Reason(code, m_db);
            sqlite3_close(m_db);
            throw StoreError(path, reason);
        }
        sqlite3_busy_timeout(m_db, kBusyMilliseconds);
        // SQLite opens a file it may not write for reading instead.
        if (create && sqlite3_db_readonly(m_db, "main") == 1) {
            sqlite3_close(m_db);
            throw StoreError(path, "cannot be written: it is read-only");
        }
        // A constructor that throws gets no destructor call, so the connection is closed by hand
        // here.
        try {
            Prepare(create);
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
    }
    ~SqliteStore() override
    {
        // The result is ignored and Execute is not used, because a destructor must not throw.
        if (m_inTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The members would be destroyed only after this body, but sqlite3_close refuses while a
        // statement of the connection is still there, so both go first.
        m_putBlock.reset();
        m_upsertEvent.reset();
        sqlite3_close(m_db);
    }

    const std::string& Path() const override { return m_path; }

    void Begin() override
    {
        // IMMEDIATE takes the write lock at once, so the wait for another writer comes here,
        // before any work is done, and not at the first change. If it throws, the flag stays
        // false.
        Execute("BEGIN IMMEDIATE");
        m_inTransaction = true;
    }
    bool TryBegin() override
    {
        // The timeout belongs to the whole connection, so it is restored right after the attempt,
        // before any return or throw. Execute would throw on a busy store, where this has to
        // return false.
        sqlite3_busy_timeout(m_db, kTryMilliseconds);
        const int code = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(m_db, kBusyMilliseconds);
        if (IsBusy(code))
            return false;
        if (code != SQLITE_OK)
            throw StoreError(m_path, Reason(code, m_db));
        m_inTransaction = true;
        return true;
    }
    void Commit() override
    {
        // If COMMIT fails, the flag stays true, so that the destructor still rolls back what is
        // open.
        Execute("COMMIT");
        m_inTransaction = false;
    }
    void Rollback() override
    {
        // Cleared first, so that a ROLLBACK that throws is not tried again by the destructor.
        m_inTransaction = false;
        // A failed statement may have ended the transaction already.
        if (!sqlite3_get_autocommit(m_db))
            Execute("ROLLBACK");
    }

    std::vector<StoredCapture> Captures() override
    {
        Statement select(m_db, m_path,
                         std::string("SELECT ") + kCaptureColumns + " FROM captures ORDER BY " + kCaptureOrder);
        std::vector<StoredCapture> captures;
        while (select.Step())
            captures.push_back(CaptureFrom(select));
        return captures;
    }

    std::int64_t AddCapture(const StoredCapture& capture) override
    {
        // The id in `capture` is not used: SQLite assigns one, as the column is the table's
        // INTEGER PRIMARY KEY, and the caller has to keep the one returned.
        Statement insert(m_db, m_path,
                         "INSERT INTO captures(name, start, period, utc_offset_minutes, head, bytes, lines, first_instant) "
                         "VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
        insert.Bind(1, capture.name)
            .Bind(2, capture.time.start ? FormatTimestamp(*capture.time.start) : std::string())
            .Bind(3, capture.time.period)
            .Bind(4, capture.time.utcOffsetMinutes)
            .Bind(5, capture.head)
            .Bind(6, capture.bytes)
            .Bind(7, capture.lines)
            .Bind(8, capture.firstInstant)
            .Run();
        return sqlite3_last_insert_rowid(m_db);
    }

    // The time settings and the head stay as AddCapture wrote them. An id that is not in the table
    // changes nothing and raises no error.
    void UpdateCapture(const StoredCapture& capture) override
    {
        Statement update(m_db, m_path,
                         "UPDATE captures SET name = ?, bytes = ?, lines = ?, first_instant = ? WHERE id = ?");
        update.Bind(1, capture.name)
            .Bind(2, capture.bytes)
            .Bind(3, capture.lines)
            .Bind(4, capture.firstInstant)
            .Bind(5, capture.id)
            .Run();
    }

    std::vector<BlockSpan> Blocks(std::int64_t capture) override
    {
        // The order matters: CaptureAppender checks a capture's bytes against these spans one
        // after another from the first.
        Statement select(m_db, m_path,
                         std::string("SELECT ") + kBlockColumns + " FROM blocks WHERE capture = ? ORDER BY first_line");
        select.Bind(1, capture);
        std::vector<BlockSpan> spans;
        while (select.Step())
            spans.push_back(SpanFrom(select, 0));
        return spans;
    }

    std::vector<std::uint8_t> BlockBytes(std::int64_t capture, std::uint64_t firstLine) override
    {
        Statement select(m_db, m_path, "SELECT bytes FROM blocks WHERE capture = ? AND first_line = ?");
        select.Bind(1, capture).Bind(2, firstLine);
        // No such block gives an empty result, not an error.
        if (!select.Step())
            return {};
        const std::uint8_t* data = select.BlobData(0);
        return std::vector<std::uint8_t>(data, data + select.BlobSize(0));
    }

    void PutBlock(std::int64_t capture, const BlockSpan& span, const std::uint8_t* bytes) override
    {
        if (!m_putBlock)
            m_putBlock = std::make_unique<Statement>(
                m_db, m_path,
                std::string("INSERT OR REPLACE INTO blocks(capture, ") + kBlockColumns +
                    ", bytes) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
        Statement& put = *m_putBlock;
        // All nine parameters are bound at each call, so nothing of the block before remains.
        // `bytes` must hold span.byteCount bytes; they are not copied, but the statement has run
        // before this returns.
        put.Bind(1, capture)
            .Bind(2, span.firstLine)
            .Bind(3, span.lineCount)
            .Bind(4, span.firstByte)
            .Bind(5, span.byteCount)
            .Bind(6, span.hash)
            .Bind(7, span.minInstant)
            .Bind(8, span.maxInstant)
            .Blob(9, bytes, static_cast<std::size_t>(span.byteCount))
            .Run();
    }

    // The pages spilled to the write-ahead log: its sync at the checkpoint after the commit then
    // finds most of them on the disk already.
    void WriteOut() override
    {
        sqlite3_file* log = nullptr;
        // In WAL mode this is the log's file. While it is not open it has no methods, and there is
        // nothing to sync.
        if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || !log ||
            !log->pMethods)
            return;
        const int code = log->pMethods->xSync(log, SQLITE_SYNC_NORMAL);
        if (code != SQLITE_OK)
            throw StoreError(m_path, Reason(code, m_db), IsBusy(code));
    }

    void CopyBlocks(std::int64_t from, std::int64_t to, std::uint64_t beforeLine) override
    {
        // The first ? is the new capture's id, put in place of the old one in every row. Whole
        // blocks are taken by their first line: with blocks at 1, 601 and 1201 and beforeLine
        // 1201, the first two are copied. It is a plain INSERT, so it fails if `to` already has a
        // block at one of those lines.
        Statement copy(m_db, m_path,
                       std::string("INSERT INTO blocks(capture, ") + kBlockColumns + ", bytes) SELECT ?, " +
                           kBlockColumns + ", bytes FROM blocks WHERE capture = ? AND first_line < ?");
        copy.Bind(1, to).Bind(2, from).Bind(3, beforeLine).Run();
    }

    void ReadBlocks(const BlockQuery& query, const BlockVisitor& visit) override
    {
        // The blocks found through the index first, then each read by itself in order: a sort of
        // the rows themselves would carry their bytes through it.
        std::string where = " WHERE 1";
        // A block is found when its span overlaps the range, `from` included and `to` not: for 100
        // to 200, a block of 150 to 250 is found, one of 200 to 300 is not. Comparing with NULL is
        // never true, so blocks without times are found only when no range is given.
        if (query.range.to)
            where += " AND min_instant < ?";
        if (query.range.from)
            where += " AND max_instant >= ?";
        if (query.capture)
            where += " AND capture = ?";
        Statement find(m_db, m_path, "SELECT rowid, capture, first_line FROM blocks" + where);
        // The parameters are numbered as the conditions were appended, so the binds must repeat
        // the same tests in the same order.
        int at = 1;
        if (query.range.to)
            find.Bind(at++, *query.range.to);
        if (query.range.from)
            find.Bind(at++, *query.range.from);
        if (query.capture)
            find.Bind(at++, *query.capture);
        const std::vector<StoredCapture> captures = Captures();
        // Each capture's place in the order of Captures, by its id, so that the blocks can be
        // sorted by it.
        std::map<std::int64_t, std::size_t> order;
        for (std::size_t index = 0; index < captures.size(); ++index)
            order[captures[index].id] = index;
        // Place of the capture, first line, rowid: tuples compare from the left, so sorting puts
        // the blocks in capture order and then in line order.
        std::vector<std::tuple<std::size_t, std::uint64_t, std::int64_t>> found;
        while (find.Step())
            found.emplace_back(order.at(find.Int(1)), find.Unsigned(2), find.Int(0));
        std::sort(found.begin(), found.end());
        Statement read(m_db, m_path, std::string("SELECT ") + kBlockColumns + ", bytes FROM blocks WHERE rowid = ?");
        for (const auto& [capture, line, rowid] : found) {
            read.Bind(1, rowid);
            // A rowid that no longer has a row is passed over. The bytes are column 7, after the
            // seven columns of kBlockColumns.
            if (read.Step())
                visit(captures[capture], SpanFrom(read, 0), read.BlobData(7), read.BlobSize(7));
            // This ends the row and the bytes shown with it, so a visitor that needs them longer
            // has to copy them.
            read.Reset();
        }
    }

    // The old rows are removed by `capture`, but the new ones are stored under each event's own
    // capture, so the two must agree. Only a transaction of the caller's makes the removal and the
    // inserts one change.
    void ReplaceEvents(std::int64_t capture, const std::vector<StoredEvent>& events) override
    {
        Statement remove(m_db, m_path, "DELETE FROM events WHERE capture = ?");
        remove.Bind(1, capture).Run();
        for (const StoredEvent& event : events)
            UpsertEvent(event);
    }

    void UpsertEvent(const StoredEvent& event) override
    {
        // Prepared once and kept. An event with the same capture, event, clam and start_line
        // updates the row that is there; `excluded` is the row that could not be inserted.
        // Everything outside that key is overwritten, so a value absent now replaces an earlier
        // one with NULL.
        if (!m_upsertEvent)
            m_upsertEvent = std::make_unique<Statement>(
                m_db, m_path,
                "INSERT INTO events(capture, event, clam, start_line, phase, time, line, start, start_instant, \"end\", "
                "end_line, duration_s, lowest_opening_pct, closed, healthy, needed, animals) "
                "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
                "ON CONFLICT(capture, event, clam, start_line) DO UPDATE SET phase = excluded.phase, "
                "time = excluded.time, line = excluded.line, start = excluded.start, "
                "start_instant = excluded.start_instant, \"end\" = excluded.\"end\", end_line = excluded.end_line, "
                "duration_s = excluded.duration_s, lowest_opening_pct = excluded.lowest_opening_pct, "
                "closed = excluded.closed, healthy = excluded.healthy, needed = excluded.needed, "
                "animals = excluded.animals");
        Statement& upsert = *m_upsertEvent;
        // The numbers follow the column list of the INSERT. All 17 are bound each time, since Run
        // leaves the last event's values in place.
        upsert.Bind(1, event.capture)
            .Bind(2, event.event)
            .Bind(3, event.clam)
            .Bind(4, event.startLine)
            .Bind(5, event.phase)
            .Bind(6, event.time)
            .Bind(7, event.line)
            .Bind(8, event.start)
            .Bind(9, event.startInstant)
            .Bind(10, event.end)
            .Bind(11, event.endLine)
            .Bind(12, event.duration)
            .Bind(13, event.lowestOpening)
            .Bind(14, event.closed)
            .Bind(15, event.healthy)
            .Bind(16, event.needed)
            .Bind(17, event.animals)
            .Run();
    }

private:
    // For SQL without parameters or results. The text may hold several statements, as kSchema
    // does; they run in turn up to the first that fails.
    void Execute(const char* sql)
    {
        const int code = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
        if (code != SQLITE_OK)
            throw StoreError(m_path, Reason(code, m_db), IsBusy(code));
    }

    // SQLite gives 0 for a database in which the version was never set, a new file included.
    int UserVersion()
    {
        Statement version(m_db, m_path, "PRAGMA user_version");
        return version.Step() ? static_cast<int>(version.Int(0)) : 0;
    }

    // sqlite_master lists every table and index, so a count of 0 means nothing has been made in
    // the file yet.
    bool Empty()
    {
        Statement tables(m_db, m_path, "SELECT count(*) FROM sqlite_master");
        return !tables.Step() || tables.Int(0) == 0;
    }

    // The schema checked, and made in a new store.
    void Prepare(bool create)
    {
        // The first read of the file: opening does not look at its content, so a file that is no
        // database is found out here.
        const int version = UserVersion();
        if (version > kSchemaVersion)
            throw StoreError(m_path, "written by a later clamtool (schema " + std::to_string(version) +
                                         "; this one knows up to " + std::to_string(kSchemaVersion) +
                                         "): left as it is");
        if (version == kSchemaVersion) {
            // WAL mode is recorded in the file and setting it may write, so a connection that only
            // reads leaves it alone. The synchronous setting belongs to the connection and is made
            // each time.
            if (create)
                Execute("PRAGMA journal_mode = WAL");
            Execute("PRAGMA synchronous = NORMAL");
            return;
        }
        if (!Empty())
            throw StoreError(m_path, "not a station store: a SQLite database of other tables");
        if (!create)
            throw StoreError(m_path, "holds no station store yet: 'clamtool import' makes one");
        // Blocks are tens of kilobytes: large pages keep their overflow chains short.
        Execute("PRAGMA page_size = 65536");
        // The order counts: the page size cannot change once the database is in WAL mode, and the
        // journal mode cannot change inside a transaction.
        Execute("PRAGMA journal_mode = WAL");
        Execute("PRAGMA synchronous = NORMAL");
        Begin();
        try {
            // The tables and the version are committed together, so a program stopped in between
            // leaves version 0 and no tables, which the next opening with `create` takes for a new
            // store.
            Execute(kSchema);
            Execute(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
            Commit();
        } catch (...) {
            Rollback();
            throw;
        }
    }

    std::string m_path;
    sqlite3* m_db = nullptr;
    // From a successful begin until Commit or Rollback; the destructor goes by it.
    bool m_inTransaction = false;
    std::unique_ptr<Statement> m_putBlock;
    std::unique_ptr<Statement> m_upsertEvent;
};

}  // namespace

// what() gives path and reason in one text, and both are also kept apart. `busy` is set where
// another program's lock was the cause, so that a caller can tell a failure worth repeating.
StoreError::StoreError(const std::string& path, const std::string& reason, bool busy)
    : std::runtime_error(path + ": " + reason), m_path(path), m_reason(reason), m_busy(busy)
{
}

// With `create` false the store is opened only for reading and must exist already; the methods
// that write then fail. The caller owns the store, and every failure to open it is thrown as a
// StoreError.
std::unique_ptr<StationStore> OpenStationStore(const std::string& path, bool create)
{
    return std::make_unique<SqliteStore>(path, create);
}
