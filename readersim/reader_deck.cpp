// The card on the simulated reader: laying on, taking off, finding, selecting, reading.
#include "readersim/reader_deck.h"

#include "readersim/deck_clock.h"
#include "platform/files.h"
#include "platform/sdtapi.h"

#include <algorithm>
#include <cstring>
#include <vector>

void ReaderDeck::FindCardOnReader(std::string& card, std::string& layOnId)
{
    if (m_config.cycleSeconds <= 0) {
        m_deckCycle = 0;
        card = m_config.card;
        layOnId = card;
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (m_deckCycle != m_config.cycleSeconds) {
        m_deckCycle = m_config.cycleSeconds;
        m_deckStart = now;
    }
    const std::vector<std::string> deck = ListDeck();
    const int64_t elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_deckStart).count();
    const DeckPosition position = DeckPositionAt(elapsedMs, m_deckCycle, static_cast<int>(deck.size()));
    card = position.card < 0 ? std::string() : deck[size_t(position.card)];
    layOnId = card + "#" + std::to_string(position.layOn);
}

void ReaderDeck::BeginPoll()
{
    m_config = LoadReaderConfig();
    std::string card;
    std::string layOnId;
    FindCardOnReader(card, layOnId);
    const std::string msgPath = CardFilePath(card, "msg");
    if (msgPath.empty() || !FileExists(msgPath))
        card.clear();
    // The folder is part of the identity: the same name in another folder is another card.
    layOnId = card.empty() ? std::string() : msgPath + "|" + layOnId;
    if (layOnId != m_layOnId) {
        m_layOnId = layOnId;
        m_card = card;
        m_selected = false;
        m_read = false;
    }
}

bool ReaderDeck::Find()
{
    m_selected = false;
    return CardWaiting();
}

bool ReaderDeck::Select()
{
    if (!CardWaiting())
        return false;
    m_selected = true;
    return true;
}

std::optional<StoredCard> ReaderDeck::Read()
{
    if (!CardWaiting() || !m_selected)
        return std::nullopt;
    const auto message = ReadFileBytes(CardFilePath(m_card, "msg"));
    const auto picture = ReadFileBytes(CardFilePath(m_card, "wlt"));
    if (!message || !picture)
        return std::nullopt;
    StoredCard card{std::string(kTextSize, '\0'), picture->substr(0, kPhotoSize)};
    std::memcpy(card.text.data(), message->data(), std::min<size_t>(message->size(), kTextSize));
    m_selected = false;
    m_read = true;
    return card;
}

std::optional<std::string> ReaderDeck::LatestAddress() const
{
    if (m_card.empty() || (!m_selected && !m_read))
        return std::nullopt;
    return ReadFileBytes(CardFilePath(m_card, "add")).value_or(std::string());
}
