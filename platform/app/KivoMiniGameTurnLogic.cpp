/*
 * Keeps a seat index, a countdown and a few per-turn counters, and changes them from three sides:
 * the game's calls, the frame update and the packets of the other clients. Init comes first, since
 * it fills the seat list that the turn and sender checks read. NextTurn or SetTurn then starts a
 * turn, Update counts it down, and OnPeerPacket hands remote moves to the observer and turns a
 * remote turn start into a NextTurn call. A time-out does not advance the seat by itself: the
 * observer is told, and the seat stays until NextTurn or SetTurn runs. EndGame closes the match
 * once, after which Update holds the time at zero.
 */
#include "KivoMiniGameTurnLogic.h"

#include <climits>
#include <cstring>
#include <new>

#include "KivoDezeZerad.h"
#include "KivoMiniGameLogicObserver.h"
#include "KivoPeerPacketHeader.h"
#include "KivoTurnLogicHost.h"
#include "KolvarStatus.h"

namespace {

const int kOnce = 0;
// The hurry sound is started with this mode, which is why every path that ends or replaces a turn
// calls StopSound for it.
const int kLooped = 1;

}  // namespace

CKivoMiniGameTurnLogic::CKivoMiniGameTurnLogic()
    : m_gameState(nullptr),
      m_observer(nullptr),
      m_ownPlayerId(0),
      m_first(0),
      m_turnTime(DEFAULT_TURN_TIME),
      m_timeLeft(-1.0f),
      m_hurryTime(DEFAULT_HURRY_TIME),
      m_hurryArmed(0),
      m_currentTurn(-1),
      m_movesTaken(0),
      m_turnEnded(0),
      m_sequence(-1),
      m_moveCount(0),
      m_gameOver(0),
      m_clockMark(0)
{
    // Now() reads this clock, so it runs before any turn can take a time mark.
    m_clock.Start();
}

CKivoMiniGameTurnLogic::~CKivoMiniGameTurnLogic() {}

int CKivoMiniGameTurnLogic::Init(IKivoTurnLogicHost* gameState, CKivoMiniGameLogicObserver* observer, int first)
{
    m_gameState = gameState;
    m_observer = observer;
    // Emptying the list first lets the same object be bound again for another match without
    // keeping the old seats.
    m_playerIds.RemoveAll();
    if (m_gameState) {
        m_gameState->SetTurnLogic(this);
        const int count = m_gameState->GetPlayerCount();
        for (int i = 0; i < count; i++) {
            // A seat without a player would leave nothing to compare ids with.
            CKivoPlayer* player = m_gameState->GetPlayer(i);
            if (player)
                m_playerIds.SetAtGrow(m_playerIds.count, player->playerId);
        }
    }
    m_ownPlayerId = m_gameState ? m_gameState->GetOwnPlayerId() : 0;
    m_moveCount = 0;
    m_gameOver = 0;
    m_clockMark = 0;
    m_first = first;
    m_sequence = -1;
    m_currentTurn = -1;
    m_movesTaken = 0;
    m_turnEnded = 0;
    // Both times go back to their defaults here, so SetTurnTime and SetHurryTime have to be called
    // after Init to have an effect on the match.
    m_turnTime = DEFAULT_TURN_TIME;
    m_timeLeft = -1.0f;
    m_hurryTime = DEFAULT_HURRY_TIME;
    m_hurryArmed = 0;
    return 1;
}

void CKivoMiniGameTurnLogic::Deinit() {}

int CKivoMiniGameTurnLogic::PlayerIdAt(int seat) const
{
    if (seat < 0 || seat >= m_playerIds.count)
        return -1;
    return m_playerIds.data[seat];
}

int CKivoMiniGameTurnLogic::FindPlayerIndex(int playerId) const
{
    for (int i = 0; i < m_playerIds.count; i++)
        if (m_playerIds.data[i] == playerId)
            return i;
    return -1;
}

int CKivoMiniGameTurnLogic::IsTurnOf(int playerId)
{
    // Before the first turn the index is -1, so nobody is on turn, not even a player whose id
    // happens to be -1.
    if (m_currentTurn < 0 || m_currentTurn >= m_playerIds.count)
        return 0;
    return m_playerIds.data[m_currentTurn] == playerId ? 1 : 0;
}

int CKivoMiniGameTurnLogic::IsOtherPlayer(int playerId) const
{
    return playerId != m_ownPlayerId && FindPlayerIndex(playerId) >= 0 ? 1 : 0;
}

void CKivoMiniGameTurnLogic::SendHeader(int sequence, int sender, int type, int subtype, int moveCount)
{
    if (!m_gameState)
        return;
    uint8_t bytes[CKivoPeerPacketHeader::SIZE];
    CKivoPeerPacketHeader(sequence, sender, type, subtype, moveCount).Write(bytes);
    m_gameState->SendGameData(bytes, CKivoPeerPacketHeader::SIZE);
}

void CKivoMiniGameTurnLogic::SendTurnControl(int subtype, int moveCount)
{
    // Turn control and moves draw on one counter. In an opening own turn with one move, the turn
    // start carries 0, the move 1 and the turn end 2. Acknowledgements leave the counter alone and
    // repeat the number of the packet they answer.
    m_sequence++;
    SendHeader(m_sequence, m_ownPlayerId, CKivoPeerPacketHeader::TYPE_TURN_ACKED, subtype, moveCount);
}

int CKivoMiniGameTurnLogic::NextTurn(int index)
{
    if (m_gameState)
        m_gameState->StopSound(IKivoTurnLogicHost::SOUND_HURRY_UP);
    if (m_playerIds.count == 0)
        return 0;
    int next = m_currentTurn + 1;
    if (next >= m_playerIds.count)
        next = 0;
    // Of three seats with seat 0 current, only 1 or a negative index passes; a turn start from
    // seat 2 is refused and leaves the turn where it is.
    if (index >= 0 && index != next)
        return 0;

    const int endingPlayer = PlayerIdAt(m_currentTurn);
    // Saved before the counter is cleared below, because the turn-end packet reports how many
    // moves the finished turn had.
    const int endingMoves = m_currentTurn >= 0 ? m_moveCount : 0;
    // The index is tested as well as the id, since PlayerIdAt gives -1 before the first turn and
    // that must not be taken for the local player's id.
    const bool ownTurnEnds = m_currentTurn >= 0 && endingPlayer == m_ownPlayerId;

    m_currentTurn = next;
    m_movesTaken = 0;
    m_turnEnded = 0;
    if (m_gameState)
        m_gameState->SetTurnIndicator(m_currentTurn);
    m_moveCount = 0;

    // In a list with one seat the own turn both ends and starts here; only the turn start is sent
    // then.
    if (IsTurnOf(m_ownPlayerId)) {
        SendTurnControl(CKivoPeerPacketHeader::TURN_START, 0);
        if (m_gameState) {
            m_gameState->ClearNotices();
            m_gameState->PlaySound(IKivoTurnLogicHost::SOUND_YOUR_TURN, kOnce);
            m_gameState->Vibrate();
            m_gameState->ShowNotice(IKivoTurnLogicHost::NOTICE_OWN_TURN, nullptr);
        }
        m_hurryArmed = 1;
    } else if (ownTurnEnds) {
        SendTurnControl(CKivoPeerPacketHeader::TURN_END, endingMoves);
    }

    m_timeLeft = m_turnTime;
    m_clockMark = Now();
    return 1;
}

int CKivoMiniGameTurnLogic::SetTurn(int index)
{
    if (m_gameState)
        m_gameState->StopSound(IKivoTurnLogicHost::SOUND_HURRY_UP);
    if (index < 0 || index >= m_playerIds.count)
        return 0;
    m_currentTurn = index;
    m_movesTaken = 0;
    m_turnEnded = 0;
    if (m_gameState)
        m_gameState->SetTurnIndicator(index);
    m_timeLeft = m_turnTime;
    m_moveCount = 0;
    m_clockMark = Now();
    return 1;
}

void CKivoMiniGameTurnLogic::RestartTimer()
{
    if (m_gameState)
        m_gameState->SetTurnIndicator(m_currentTurn);
    // The clock mark is renewed together with the time left. With an old mark, the next Update
    // would charge the new turn for time that passed before it.
    m_timeLeft = m_turnTime;
    m_clockMark = Now();
    m_hurryArmed = 1;
}

void CKivoMiniGameTurnLogic::StopTimer()
{
    if (m_gameState) {
        m_gameState->StopSound(IKivoTurnLogicHost::SOUND_HURRY_UP);
        m_gameState->SetTurnIndicator(-1);
    }
    // The current seat is kept, so IsTurnOf still answers for it after the stop and a later
    // NextTurn counts on from there.
    m_clockMark = 0;
    m_timeLeft = -1.0f;
    m_hurryArmed = 0;
}

float CKivoMiniGameTurnLogic::GetTimerFraction(int index)
{
    // A stopped timer holds -1.0, which would otherwise give a negative fraction. With 7.5 of 30
    // seconds left the result is 0.25.
    if (index != m_currentTurn || m_timeLeft < 0.0f || m_turnTime <= 0.0f)
        return 0.0f;
    return m_timeLeft / m_turnTime;
}

float CKivoMiniGameTurnLogic::GetTimeLeft() { return m_timeLeft; }

void CKivoMiniGameTurnLogic::Update(float seconds)
{
    if (m_gameOver) {
        m_timeLeft = 0.0f;
        m_clockMark = 0;
        return;
    }
    if (m_timeLeft < 0.0f)
        return;

    const bool ownTurn = IsTurnOf(m_ownPlayerId) != 0;
    if (ownTurn) {
        // Unsigned difference, so a wrap of the 32-bit millisecond clock costs nothing.
        const uint32_t now = Now();
        // With a mark of 0xFFFFFFF0 and a reading of 0x10, the difference is 0x20, so 32 ms are
        // charged.
        const uint32_t elapsed = now - m_clockMark;
        m_timeLeft -= static_cast<float>(elapsed) / 1000.0f;
        m_clockMark = now;
    } else {
        m_timeLeft -= seconds;
    }

    // Fires on the first update below the threshold and then disarms, so the looped sound starts
    // once. If one long frame passes both the threshold and zero, the warning starts here and the
    // time-out below stops its sound in the same call.
    if (m_hurryArmed && m_timeLeft < m_hurryTime) {
        if (ownTurn && m_gameState) {
            m_gameState->Vibrate();
            m_gameState->PlaySound(IKivoTurnLogicHost::SOUND_HURRY_UP, kLooped);
            m_gameState->ShowNotice(IKivoTurnLogicHost::NOTICE_HURRY, nullptr);
        }
        m_hurryArmed = 0;
    }

    if (m_timeLeft <= 0.0f) {
        // Set before the observer is called, so that a turn or timer it starts from the callback
        // keeps its new time. The negative value also makes later updates return early, so one
        // time-out is reported once.
        m_timeLeft = -1.0f;
        if (m_gameState)
            m_gameState->StopSound(IKivoTurnLogicHost::SOUND_HURRY_UP);
        if (ownTurn) {
            SendTurnControl(CKivoPeerPacketHeader::TURN_TIME_OUT, m_moveCount);
            m_moveCount = 0;
            if (m_gameState) {
                m_gameState->PlaySound(IKivoTurnLogicHost::SOUND_TIMES_UP, kOnce);
                m_gameState->ShowNotice(IKivoTurnLogicHost::NOTICE_OWN_TIME_OUT, nullptr);
            }
            if (m_observer)
                m_observer->OnPlayerTimedOut(m_ownPlayerId);
        }
    }
}

void CKivoMiniGameTurnLogic::OnPlayerLeft(int playerId)
{
    // Runs even when the match is over, so the sound and the seat highlight go off in that case
    // too.
    StopTimer();
    if (m_gameOver)
        return;
    if (playerId != m_ownPlayerId)
        EndGame(1, 0);
    if (m_observer)
        m_observer->OnTurnPlayerLeft(playerId);
}

void CKivoMiniGameTurnLogic::Resign()
{
    StopTimer();
    EndGame(-1, 1);
}

void CKivoMiniGameTurnLogic::OnPeerPacket(const void* data, int length)
{
    CKivoPeerPacketHeader header;
    if (header.Read(data, length) != KE_OK)
        return;
    const int sender = header.sender;

    switch (header.type) {
    case CKivoPeerPacketHeader::TYPE_MOVE:
    case CKivoPeerPacketHeader::TYPE_MOVE_ACKED:
        // Moves come in their sender's turn before its turn end, or before the first turn (the
        // opening seed); one sent at another time would be played as if it were the sender's next turn.
        if (IsOtherPlayer(sender) && (m_currentTurn < 0 || (IsTurnOf(sender) && !m_turnEnded)) && m_observer) {
            // Counted before the observer runs: if it passes the turn on while handling the move,
            // NextTurn clears the counter, and a later increment would be booked to the next turn.
            m_movesTaken++;
            m_observer->OnMoveData(static_cast<const uint8_t*>(data) + CKivoPeerPacketHeader::SIZE,
                                   length - CKivoPeerPacketHeader::SIZE);
        }
        break;
    case CKivoPeerPacketHeader::TYPE_TURN:
    case CKivoPeerPacketHeader::TYPE_TURN_ACKED:
        // Only another player of the match steers the turn; a forged or echoed packet changes nothing.
        if (!IsOtherPlayer(sender))
            break;
        if (header.subtype == CKivoPeerPacketHeader::TURN_START) {
            if (m_gameState)
                m_gameState->ResetIdle();
            const int seat = FindPlayerIndex(sender);
            // When this side has already advanced to the sender's seat, the turn keeps its running
            // time and the packet only resets the idle state and shows the notice.
            if (seat >= 0 && seat != m_currentTurn)
                NextTurn(seat);
            if (m_gameState)
                m_gameState->ShowNotice(IKivoTurnLogicHost::NOTICE_OTHER_TURN, nullptr);
        } else if (header.subtype == CKivoPeerPacketHeader::TURN_END) {
            if (IsTurnOf(sender)) {
                // Only the timer stops here; the seat moves on with the game's own NextTurn call
                // or the next player's turn start.
                StopTimer();
                // A turn end with no move before it may be the late one of the sender's last turn,
                // when this side passed the turn on without waiting for the sender's turn start.
                m_turnEnded = m_movesTaken > 0;
            }
        } else if (header.subtype == CKivoPeerPacketHeader::TURN_TIME_OUT) {
            // Packets arrive in order, so a real time-out comes while its sender's seat is current,
            // and never after the turn end that followed its move.
            if (IsTurnOf(sender) && !m_turnEnded) {
                StopTimer();
                if (m_observer)
                    m_observer->OnPlayerTimedOut(sender);
            }
        }
        break;
    case CKivoPeerPacketHeader::TYPE_ACK_REQUEST:
        // The answer repeats the request's sequence, sender and move count, unlike the
        // acknowledgement below, which carries the own id.
        SendHeader(header.sequence, sender, CKivoPeerPacketHeader::TYPE_ACK, CKivoPeerPacketHeader::ACK_OF_REQUEST,
                   header.moveCount);
        break;
    default:
        break;
    }

    // Stands after the switch, so a packet whose content was ignored above is still acknowledged.
    if (CKivoPeerPacketHeader::IsAcknowledged(header.type))
        SendHeader(header.sequence, m_ownPlayerId, CKivoPeerPacketHeader::TYPE_ACK, 0, header.moveCount);
}

int CKivoMiniGameTurnLogic::EndGame(int result, int leaving)
{
    if (m_gameOver) {
        // The first result stands; a later call can only add the request to leave.
        if (leaving && m_gameState) {
            CKolvarArray<int> noIds;
            CKolvarArray<int> noOutcomes;
            m_gameState->SubmitMatchResult(noIds, noOutcomes, leaving);
        }
        return 0;
    }
    StopTimer();
    // Set before the host is told, so an EndGame call made from OnGameOver takes the branch above
    // and reports no second outcome.
    m_gameOver = 1;

    CKolvarArray<int> ids;
    CKolvarArray<int> outcomes;
    // The two lists run in parallel, 1 for won and 2 for lost. With players 7 and 9, the local one
    // being 9, a result of -1 gives ids 7, 9 and outcomes 1, 2.
    for (int seat = 0; seat < m_playerIds.count; seat++) {
        const int id = m_playerIds.data[seat];
        const bool own = id == m_ownPlayerId;
        int outcome = 1;
        if (result == 1)
            outcome = own ? 1 : 2;
        else if (result == -1)
            outcome = own ? 2 : 1;
        ids.SetAtGrow(ids.count, id);
        outcomes.SetAtGrow(outcomes.count, outcome);
    }
    if (m_gameState)
        m_gameState->OnGameOver(result, ids, outcomes, leaving);
    return 1;
}

void CKivoMiniGameTurnLogic::SendMoveData(const void* data, int length)
{
    // Nothing leaves for a length no buffer can hold or bytes that are not there.
    if (length < 0 || length > INT_MAX - CKivoPeerPacketHeader::SIZE || (length > 0 && !data))
        return;
    m_sequence++;
    // Raised before the header is written, so the first move of a turn carries 1.
    m_moveCount++;
    uint8_t* buffer = new (std::nothrow) uint8_t[static_cast<size_t>(length) + CKivoPeerPacketHeader::SIZE];
    if (!buffer)
        return;
    CKivoPeerPacketHeader(m_sequence, m_ownPlayerId, CKivoPeerPacketHeader::TYPE_MOVE, 0, m_moveCount).Write(buffer);
    // A length of zero may come with null data; the copy is skipped and the header goes out alone.
    if (length > 0)
        std::memcpy(buffer + CKivoPeerPacketHeader::SIZE, data, static_cast<size_t>(length));
    if (m_gameState)
        m_gameState->SendGameData(buffer, length + CKivoPeerPacketHeader::SIZE);
    delete[] buffer;
}

// A running countdown keeps its seconds and the new length applies from the next start, but
// GetTimerFraction divides by it at once.
void CKivoMiniGameTurnLogic::SetTurnTime(float seconds) { m_turnTime = seconds > 0.0f ? seconds : DEFAULT_TURN_TIME; }

void CKivoMiniGameTurnLogic::SetHurryTime(float seconds)
{
    m_hurryTime = seconds > 0.0f ? seconds : DEFAULT_HURRY_TIME;
}
