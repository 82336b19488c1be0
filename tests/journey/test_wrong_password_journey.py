"""The real client refused at its login: a name and a wrong password typed on the login page go
through the salt ([57], [58]) to LoginRequest [5]; the server's refusal shows on the error page
with the refusal's text."""

import journey

RAN_BEFORE = ["0:__Kivo_TimesLaunched=3"]


class WrongPasswordJourney(journey.JourneyCase):
    def test_wrong_password_shows_the_servers_text_on_the_error_page(self):
        with journey.World(server_args=["--guest-login", "0"]) as world:
            client = world.start_client(RAN_BEFORE)
            world.wait_log(lambda e: e.get("type") == 17 and e.get("direction") == "out", 40,
                           "the answer to \"guestLogin\" [17]")
            journey.time.sleep(2.0)
            for field, text in (("user_login", "Marta"), ("user_password", "not-hers")):
                world.click(*journey.widget_centre(field, page="loginscreen_root"))
                journey.time.sleep(0.5)
                world.type(text)
            world.click(*journey.widget_centre("login_button", page="loginscreen_root"))
            world.wait_log(lambda e: e.get("type") == 57 and e.get("direction") == "in", 20, "[57]")
            login = world.wait_log(lambda e: e.get("type") == 5 and e.get("direction") == "in", 20, "[5]")
            self.assertEqual("Marta", login["elements"]["0"])
            refusal = world.wait_log(lambda e: e.get("type") == 6 and e.get("direction") == "out", 20, "[6]")
            self.assertEqual(-3, refusal["elements"]["0"])
            world.step(self, "wrong-password", "error", wait=15, limit=200)
            self.assertIsNone(client.poll())


if __name__ == "__main__":
    journey.unittest.main()
