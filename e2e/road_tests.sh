# The whole road in the real app (sourced by road.sh). Helpers drive the page through
# WebDriver's script endpoint; `shot` keeps a WebDriver screenshot of each step.

ROAD_EMAIL=ana.road@example.com
ROAD_PASSWORD=correct-horse-battery
shot_count=0

shot() {
  shot_count=$((shot_count + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$SHOTS" "$shot_count" "$1")
  wd GET "/session/$SID/screenshot" | jq -r '.value' | base64 -d >"$file" 2>/dev/null
}

page_has() { wait_for "document.body.innerText.includes($(jq -n --arg t "$1" '$t'))" "${2:-20}"; }

# press TEXT — clicks the first button (or label) whose text or accessible label holds TEXT.
press() {
  js "const t = $(jq -n --arg t "$1" '$t');
      const b = [...document.querySelectorAll('button, label')].find(e => !e.disabled &&
        (e.textContent.includes(t) || (e.getAttribute('aria-label') || '').includes(t)));
      if (b) b.click();
      done(!!b);"
}

# fill SELECTOR TEXT — types into an input as a person would: the value, then its input event.
fill() {
  js "const e = document.querySelector($(jq -n --arg s "$1" '$s'));
      const proto = e instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
      Object.getOwnPropertyDescriptor(proto, 'value').set.call(e, $(jq -n --arg t "$2" '$t'));
      e.dispatchEvent(new Event('input', {bubbles: true}));
      done(e.value);" >/dev/null
}

key_in() { # SELECTOR KEY
  js "const e = document.querySelector($(jq -n --arg s "$1" '$s')) || window;
      e.dispatchEvent(new KeyboardEvent('keydown', {key: $(jq -n --arg k "$2" '$k'), bubbles: true}));
      done(true);" >/dev/null
}

request() { # ROUTE JSON — a bridge request from the page; prints its value
  js "window.vantiro.request($(jq -n --arg r "$1" '$r'), $2).then(done, e => done({error: String(e)}));"
}

accept_prompt() {
  for _ in $(seq 20); do
    wd POST "/session/$SID/alert/accept" '{}' | jq -e '.value == null' >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}

# A 6-second video of three coloured screens with a tone, for the simulated Teams drive.
make_video() {
  ffmpeg -loglevel error -y \
    -f lavfi -i "color=c=0x1e3a8a:s=640x360:d=2,format=yuv420p" \
    -f lavfi -i "color=c=0xf59e0b:s=640x360:d=2,format=yuv420p" \
    -f lavfi -i "color=c=0x059669:s=640x360:d=2,format=yuv420p" \
    -f lavfi -i "sine=f=440:d=6" \
    -filter_complex "[0][1][2]concat=n=3:v=1:a=0[v]" -map "[v]" -map 3 -c:v libx264 -c:a aac -shortest "$1"
}

test_road() {
  # The road begins at a first launch: a key that another test of this environment left
  # in the keychain is removed first.
  session_start || return
  invoke clear_api_key >/dev/null
  session_end
  session_start || return
  check "sign-in screen" "$(page_has 'Sign in to your account')" "true"
  shot signin

  # Sign up, then the verification link arrives as a deep link of a second launch.
  press 'Create an account' >/dev/null
  fill 'input[placeholder="Email"]' "$ROAD_EMAIL"
  fill 'input[placeholder="Password"]' "$ROAD_PASSWORD"
  press 'Create account' >/dev/null
  check "sign-up asks to check the e-mail" "$(page_has 'Check your email')" "true"
  shot check-email
  local token
  token=$(grep -rhoE 'token=[A-Za-z0-9_%.-]+' "$SERVICE_DATA/outbox" | head -1 | cut -d= -f2)
  check "verification mail written" "$([[ -n "$token" ]] && echo yes)" "yes"
  "$VANTIRO_DESKTOP_BIN" "vantiro://verify?token=$token" >/dev/null 2>&1
  check "verified through the deep link" "$(page_has 'New meeting')" "true"
  shot verified

  # Sign out and sign in with the password.
  press 'Settings' >/dev/null
  page_has 'Sign out' >/dev/null
  press 'Sign out' >/dev/null
  check "sign-out confirmation answered" "$(accept_prompt && echo yes)" "yes"
  check "signed out" "$(page_has 'Sign in to your account')" "true"
  fill 'input[placeholder="Email"]' "$ROAD_EMAIL"
  fill 'input[placeholder="Password"]' "$ROAD_PASSWORD"
  press 'Sign in' >/dev/null
  # The main screen comes back as it was left: on the settings view.
  check "signed in" "$(page_has 'Auto-record meetings')" "true"
  press '+ New' >/dev/null
  check "home view" "$(page_has 'Add context for better slides')" "true"
  local user_id
  user_id=$(curl -s "$VANTIRO_SERVICE_URL/credits" -H "X-API-Key: $(invoke get_api_key | jq -r .ok)" | jq -r .user_id)
  shot signed-in

  # Record a few seconds of a changing screen with sound.
  fill 'input[placeholder="e.g. Q2 Revenue Review"]' "Road test review"
  sox -n -r 48000 -c 2 "$WORK/tone.wav" synth 14 sine 440 2>/dev/null
  (paplay -d "${VANTIRO_TEST_SPEAKER_SINK:-vantiro_speaker}" "$WORK/tone.wav" >/dev/null 2>&1 &)
  press 'Record meeting' >/dev/null
  check "recording runs" "$(page_has 'Stop (' 20)" "true"
  # A presentation on screen: the page shows a few full-window slides in turn (and the
  # desktop behind the window changes colour with them).
  local colour n=0
  for colour in '#1e3a8a' '#f59e0b' '#059669'; do
    n=$((n + 1))
    xsetroot -solid "$colour"
    js "let s = document.getElementById('road-slide');
        if (!s) { s = document.createElement('div'); s.id = 'road-slide'; document.body.appendChild(s); }
        s.style.cssText = 'position:fixed;inset:0;z-index:99;display:grid;place-items:center;font:bold 72px sans-serif;color:#fff;background:$colour';
        s.textContent = 'Road slide $n';
        done(true);" >/dev/null
    sleep 3
  done
  js "document.getElementById('road-slide').remove(); done(true);" >/dev/null
  shot recording
  press 'Stop (' >/dev/null
  check "generation starts after the stop" \
    "$(wait_for "!!document.querySelector('[aria-label=\"Generating slides\"]') || document.body.innerText.includes('Your slides are ready')" 30)" "true"
  shot processing
  xsetroot -solid black

  # The deck comes back; its pictures are rendered and cached in the library.
  check "results view" "$(page_has 'Your slides are ready' 180)" "true"
  check "slide previews shown" "$(wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 120)" "true"
  shot results
  check "the recorded screens became slides" "$(js "done(document.querySelectorAll('.slide-row').length >= 3)")" "true"
  press 'Next →' >/dev/null
  wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 20 >/dev/null
  shot results-screen
  press '← Prev' >/dev/null
  local root="Vantiro/users/$user_id/meetings"
  local folder
  folder=$(request fs/list "{path: '$root'}" | jq -r '.[0].name // empty')
  check "meeting saved in the library" "$([[ -n "$folder" ]] && echo yes)" "yes"
  check "deck and first picture cached" \
    "$(request fs/exists "{path: '$root/$folder/slide_01.png'}")$(request fs/exists "{path: '$root/$folder/slides.pptx'}")" "truetrue"
  check "metadata title" "$(request fs/read_text "{path: '$root/$folder/metadata.json'}" | jq -r 'fromjson | .title')" "Road test review"
  js "document.querySelector('.slide-picture').click(); done(true);" >/dev/null
  check "zoom window" "$(wait_for "!!document.querySelector('.zoom-layer')" 5)" "true"
  shot zoom
  key_in body Escape

  # The library: group the meeting, go home, reopen it from the group.
  check "meeting under Recent" "$(wait_for "document.querySelector('.sidebar-library').innerText.includes('Road test review')" 10)" "true"
  press 'New group' >/dev/null
  wait_for "!!document.querySelector('input[placeholder=\"Group name...\"]')" 5 >/dev/null
  fill 'input[placeholder="Group name..."]' 'Road trips'
  key_in 'input[placeholder="Group name..."]' Enter
  check "group created" "$(wait_for "document.querySelector('.sidebar-library').innerText.includes('Road trips')" 10)" "true"
  press 'Move Road test review to group' >/dev/null
  js "const m = [...document.querySelectorAll('[role=menuitem]')].find(b => b.textContent === 'Road trips'); m && m.click(); done(!!m);" >/dev/null
  check "groups file" "$(request fs/read_text "{path: 'Vantiro/groups.json'}" | jq -c 'fromjson | map({name, folder, n: (.meetings | length)})')" \
    '[{"name":"Road trips","folder":"road_trips","n":1}]'
  press 'New deck' >/dev/null
  # A new group starts expanded.
  check "group expanded" "$(js "done(document.querySelector('.library-group-toggle').getAttribute('aria-expanded'))")" '"true"'
  shot library-group
  check "home after New deck" "$(page_has 'Add context for better slides')" "true"
  js "const b = [...document.querySelectorAll('.library-meeting--grouped .library-open')][0]; b && b.click(); done(!!b);" >/dev/null
  check "reopened from the group" "$(page_has 'Your slides are ready')" "true"
  check "reopened with cached previews" "$(wait_for "[...document.querySelectorAll('.slide-picture img')].some(i => i.complete && i.naturalWidth > 0)" 20)" "true"
  shot reopened

  # Cloud: connect Teams as the browser would, submit a listed recording, download the deck.
  make_video "$SERVICE_DATA/providers/teams/Road sync.mp4"
  press 'Cloud Meetings' >/dev/null
  page_has 'Connections' >/dev/null
  local key authorize state link
  key=$(invoke get_api_key | jq -r .ok)
  authorize=$(curl -s -X POST -d '' "$VANTIRO_SERVICE_URL/integrations/teams/authorize-init" -H "X-API-Key: $key" | jq -r .authorize_url)
  state=$(sed -n 's/.*[?&]state=\([^&]*\).*/\1/p' <<<"$authorize")
  link=$(curl -s -o /dev/null -w '%{redirect_url}' -X POST "$VANTIRO_SERVICE_URL/integrations/teams/authorize" \
    --data-urlencode "state=$state" --data-urlencode decision=allow)
  # (curl writes the redirect target with a final "/".)
  check "consent leads to the app" "${link%/}" "vantiro://teams-connected"
  "$VANTIRO_DESKTOP_BIN" "$link" >/dev/null 2>&1
  check "Teams connected" "$(page_has 'Microsoft Teams connected.')" "true"
  check "connection card" "$(page_has "$ROAD_EMAIL")" "true"
  shot cloud-connected
  press '↻ Refresh' >/dev/null
  check "recording listed" "$(page_has 'Road sync.mp4')" "true"
  js "const b = [...document.querySelectorAll('.cloud-row button')].find(b => b.textContent === 'Generate'); b && b.click(); done(!!b);" >/dev/null
  check "queued" "$(page_has 'Queued: Road sync.mp4')" "true"
  shot cloud-queued
  check "job finished" "$(wait_for "[...document.querySelectorAll('.cloud-row button')].some(b => b.textContent === 'Download')" 180)" "true"
  shot cloud-done
  js "const b = [...document.querySelectorAll('.cloud-row button')].find(b => b.textContent === 'Download'); b.click(); done(true);" >/dev/null
  local dialog
  dialog=$(find_window Save 50)
  check "save dialog opened" "$([[ -n "$dialog" ]] && echo yes)" "yes"
  if [[ -n "$dialog" ]]; then
    sleep 0.5
    xdotool windowfocus --sync "$dialog" key --clearmodifiers ctrl+a type --delay 5 "$WORK/cloud-deck.pptx"
    xdotool key --window "$dialog" Return
  fi
  check "saved message" "$(page_has 'Saved Vantiro_' 20)" "true"
  check "downloaded deck is a PPTX" "$(head -c 2 "$WORK/cloud-deck.pptx" 2>/dev/null)" "PK"
  shot cloud-saved
  session_end
}
