/*
 * Turns a behaviour event into one CSV row or one JSON object. EventText hands the fields it has
 * to an EventRow in the order of EventField, and before each value the row writes the separators,
 * names and nulls due since the last one. A field is therefore left out simply by not writing it,
 * and Finish fills in the rest. EventCsvHeader skips the same file fields as the rows, so the
 * columns line up when both are made with the same choice of files.
 */
#include "tool/formats/EventText.h"

#include "tool/formats/CsvText.h"
#include "tool/formats/Json.h"
#include "tool/formats/NumberText.h"

#include <iterator>

namespace {

constexpr std::size_t kFieldCount = std::size(kEventFieldNames);
// Only the counts are compared, with Animals taken as the last field, so a new field belongs
// before it. Names in the wrong order would still compile.
static_assert(static_cast<std::size_t>(EventField::Animals) + 1 == kFieldCount, "a name for every field");

} // namespace

const char* EventName(EventKind kind)
{
    switch (kind) {
    case EventKind::Closure: return "closure";
    case EventKind::FlatSensor: return "flat sensor";
    case EventKind::StuckOpen: return "stuck open";
    case EventKind::OutOfRange: return "out of range";
    case EventKind::NoData: return "no data";
    case EventKind::DataGap: return "data gap";
    case EventKind::ClockStep: return "clock step";
    case EventKind::GroupAlarm: return "group alarm";
    case EventKind::GroupUndetermined: return "group undetermined";
    case EventKind::MicroClosure: return "micro-closure";
    }
    return "";
}

const char* PhaseName(EventPhase phase)
{
    switch (phase) {
    case EventPhase::Begin: return "begin";
    case EventPhase::End: return "end";
    case EventPhase::Ongoing: return "ongoing";
    }
    return "";
}

std::string AnimalNumbers(std::uint16_t animals, char separator)
{
    // For 0x0013, bits 0, 1 and 4 give 1, 2 and 5. No bits give an empty text, hence an empty CSV
    // field or [] in JSON.
    std::string text;
    for (int clam = 1; clam <= 16; ++clam) {
        if (animals & (1u << (clam - 1))) {
            if (!text.empty())
                text += separator;
            text += std::to_string(clam);
        }
    }
    return text;
}

const char* EventLineEnd(EventForm form)
{
    return form == EventForm::Csv ? "\r\n" : "\n";
}

EventRow::EventRow(EventForm form, bool withFiles) : m_form(form), m_withFiles(withFiles)
{
    // Built in one string: a busy capture has an event every few records.
    m_text.reserve(form == EventForm::Csv ? 160 : 400);
    if (form == EventForm::Json)
        m_text += '{';
}

// m_next is the first field not yet passed. The loop runs up to index, and the fields before it
// get a null in JSON or nothing between the commas in CSV: with Clam not given after Phase,
// beginning Start writes ,"clam":null,"start": or just two commas. Fields must come in ascending
// order, since for one already passed nothing is written here and its value would run on from the
// previous one.
void EventRow::Start(std::size_t index)
{
    for (; m_next <= index && m_next < kFieldCount; ++m_next) {
        if (!m_withFiles && IsFileField(static_cast<EventField>(m_next)))
            continue;
        // Field 0 is Time, which is not a file field, so every later field has something before
        // it.
        if (m_next > 0)
            m_text += ',';
        if (m_form == EventForm::Json) {
            m_text += '"';
            m_text += kEventFieldNames[m_next];
            m_text += "\":";
            if (m_next < index)
                m_text += "null";
        }
    }
}

EventRow& EventRow::Text(EventField field, std::string_view text)
{
    Start(static_cast<std::size_t>(field));
    if (m_form == EventForm::Json)
        m_text += JsonQuote(text);
    else
        m_text += CsvField(text);
    return *this;
}

EventRow& EventRow::Number(EventField field, std::string_view number)
{
    Start(static_cast<std::size_t>(field));
    m_text += number;
    return *this;
}

EventRow& EventRow::Number(EventField field, std::uint64_t number)
{
    // The largest 64-bit value has 20 digits.
    char text[24];
    return Number(field, std::string_view(text, WriteUnsigned(text, number) - text));
}

EventRow& EventRow::Animals(std::uint16_t animals)
{
    Start(static_cast<std::size_t>(EventField::Animals));
    if (m_form == EventForm::Json)
        m_text += "[" + AnimalNumbers(animals, ',') + "]";
    else
        m_text += AnimalNumbers(animals, ' ');
    return *this;
}

std::string EventRow::Finish()
{
    Start(kFieldCount);
    if (m_form == EventForm::Json)
        m_text += '}';
    // Moves the text out instead of copying it, so the row is spent after this call.
    return std::move(m_text);
}

std::string EventCsvHeader(bool withFiles)
{
    std::string header;
    for (std::size_t index = 0; index < kFieldCount; ++index)
        if (withFiles || !IsFileField(static_cast<EventField>(index)))
            header += (header.empty() ? "" : ",") + std::string(kEventFieldNames[index]);
    return header;
}

std::string EventText(const BehaviourEvent& event, EventForm form, const std::vector<std::string>* files)
{
    EventRow row(form, files != nullptr);
    const auto file = [&](EventField field, const EventMoment& moment) {
        if (files && moment.line != 0)
            row.Text(field, (*files)[moment.capture]);
    };
    // An unknown time is not written; starting the next field puts the null or the empty place
    // there.
    const auto time = [&row](EventField field, const EventMoment& moment) {
        if (moment.time) {
            char text[kTimestampTextMax];
            row.Text(field, std::string_view(text, FormatTimestamp(*moment.time, text) - text));
        }
    };
    time(EventField::Time, event.at);
    file(EventField::File, event.at);
    row.Number(EventField::Line, event.at.line)
        .Text(EventField::Event, EventName(event.kind))
        .Text(EventField::Phase, PhaseName(event.phase));
    if (ForClam(event.kind))
        row.Number(EventField::Clam, static_cast<std::uint64_t>(event.clam));
    time(EventField::Start, event.start);
    file(EventField::StartFile, event.start);
    row.Number(EventField::StartLine, event.start.line);
    // At its beginning an event leaves End to DurationS empty; an ongoing one fills them just as
    // an ended one does.
    if (event.phase != EventPhase::Begin) {
        time(EventField::End, event.end);
        file(EventField::EndFile, event.end);
        row.Number(EventField::EndLine, event.end.line).Number(EventField::DurationS, DoubleText(event.duration));
    }
    if (event.kind == EventKind::Closure)
        row.Number(EventField::LowestOpeningPct, FixedText(event.minOpening, 1));
    if (IsGroupEvent(event.kind))
        row.Number(EventField::Closed, static_cast<std::uint64_t>(event.closed))
            .Number(EventField::Healthy, static_cast<std::uint64_t>(event.healthy))
            .Number(EventField::Needed, static_cast<std::uint64_t>(event.needed))
            .Animals(event.animals);
    return row.Finish();
}
