"""The real client told by the lobby that its login no longer holds: a guest logged in through the
login page's guest button gets LobbyPlayers [8] with status -2, logs out ([59]) and shows the login
page again with the toast of the logout."""

import socket

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


def control(world, line):
    """One command on the development server's control channel, its answer."""
    with open(journey.os.path.join(world.folder, "ports"), encoding="ascii") as f:
        ports = dict(l.split() for l in f if l.strip())
    with socket.create_connection(("127.0.0.1", int(ports["control"])), timeout=10) as s:
        s.sendall((line + "\n").encode())
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode().strip()


class LobbyStatusJourney(journey.JourneyCase):
    def test_status_minus_two_logs_the_guest_out_to_the_login_page(self):
        with journey.World(server_args=["--control", "0"]) as world:
            client = world.start_client(RAN_BEFORE)
            world.step(self, "status", "login", wait=30, limit=200)
            x, y = journey.widget_centre("guest_login_button", page="loginscreen_root")
            world.click(x, y)
            answer = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 20,
                                    "the guest's LoginAnswer [6]")
            link = answer["connection"]
            self.assertEqual("ok", control(world, "push %d players -2" % link))
            world.wait_log(lambda e: e.get("type") == 59 and e.get("direction") == "in", 20, "Logout [59]")
            # The logged-out toast (6 s and its slide) must have gone; a loaded machine draws slowly.
            world.step(self, "status", "logged-out", wait=25, limit=200)
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
