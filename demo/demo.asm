; The bundled demo game: one room to walk, jump, push boxes and collect coins in. Asset indices, in the order
; make_demo writes them: sprites 0 spr_player, 1 spr_coin, 2 spr_box, 3 spr_panel, 4 spr_sky; fonts 0 fnt_hud,
; 1 fnt_title; sound 0 snd_coin; particle systems 0 ps_glow, 1 ps_coin. Objects (demo.layout): 0 obj_game,
; 1 obj_player, 2 obj_coin, 3 obj_box, 4 obj_wall. Keys: 27 escape, 37 left, 38 up, 39 right.

; ---- The game: the score, the system the coins burst into, Escape to end ----

; Create: no coins yet; the tilemap that the player stands on, found by its layer's name.
.code game_create
    push.i 0
    conv.i.v
    pop.v.v global.score
    call.i part_system_create 0
    pop.v.v global.sparks
    push.s "Solid"
    conv.s.v
    call.i layer_get_id 1
    call.i layer_tilemap_get_id 1
    pop.v.v global.solid
    push.s "the demo starts"
    conv.s.v
    call.i show_debug_message 1
    popz.v

; Step: Escape ends the game.
.code game_step
    push.i 27
    conv.i.v
    call.i keyboard_check_pressed 1
    conv.v.b
    bf game_step_end
    push.v global.score
    push.s "the demo ends with {0} coins"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
game_step_end:
    exit.i

; Draw: the score in the game's own font.
.code game_draw
    push.i 0
    conv.i.v
    call.i draw_set_font 1
    popz.v
    push.i 16777215
    conv.i.v
    call.i draw_set_colour 1
    popz.v
    push.v global.score
    push.s "SCORE {0}"
    conv.s.v
    call.i string 2
    push.i 5
    conv.i.v
    push.i 8
    conv.i.v
    call.i draw_text 3
    popz.v

; ---- The player ----

; blocked(x, y): whether the player would meet a solid tile, a box or a side of the room at (x, y). A box the
; player already overlaps (one that fell onto it) does not hold it.
.code bvl_Script_blocked args=2
.script bvl_Script_blocked
    push.v argument.argument0
    push.i 5
    set.i.v lt
    bt blocked_yes
    push.v argument.argument0
    push.v builtin.room_width
    push.i 5
    sub.i.v
    set.v.v gt
    bt blocked_yes
    push.v global.solid
    push.v argument.argument1
    push.v argument.argument0
    call.i place_meeting 3
    conv.v.b
    bt blocked_yes
    push.i 3
    conv.i.v
    push.v self.y
    push.v self.x
    call.i place_meeting 3
    conv.v.b
    bt blocked_no
    push.i 3
    conv.i.v
    push.v argument.argument1
    push.v argument.argument0
    call.i place_meeting 3
    conv.v.b
    bt blocked_yes
blocked_no:
    push.i 0
    conv.i.v
    ret.v
blocked_yes:
    push.i 1
    conv.i.v
    ret.v

; Create: standing still; the frames are chosen by the step, not played.
.code player_create
    push.i 0
    conv.i.v
    pop.v.v self.vsp
    push.i 0
    conv.i.v
    pop.v.v self.walk
    push.i 0
    conv.i.v
    pop.v.v self.image_speed

; Step: walk, push, fall and jump, collect, and pick the frame.
.code player_step locals=4
    ; dx = (right - left) * 2, and the player faces the way it walks
    push.i 39
    conv.i.v
    call.i keyboard_check 1
    push.i 37
    conv.i.v
    call.i keyboard_check 1
    sub.v.v
    push.i 2
    mul.i.v
    pop.v.v local.dx
    push.l.v local.dx
    push.i 0
    set.i.v ne
    bf walk_done
    push.l.v local.dx
    call.i sign 1
    pop.v.v self.image_xscale
    ; a free way: walk on; a box in the way: it is pushed at the player's speed, the player waits a step
    push.v self.y
    push.v self.x
    push.l.v local.dx
    add.v.v
    call.i bvl_Script_blocked 2
    conv.v.b
    bt walk_blocked
    push.v self.x
    push.l.v local.dx
    add.v.v
    pop.v.v self.x
    b walk_done
walk_blocked:
    push.i 3
    conv.i.v
    push.v self.y
    push.v self.x
    push.l.v local.dx
    add.v.v
    call.i instance_place 3
    pop.v.v local.box
    push.l.v local.box
    push.i -4
    set.i.v ne
    bf walk_done
    push.l.v local.dx
    push.l.v local.box
    pop.v.v stacktop.phy_speed_x
walk_done:

    ; falling: on the ground nothing pulls, in the air gravity up to a top speed; a jump from the ground
    push.v self.y
    push.i 1
    add.i.v
    push.v self.x
    call.i bvl_Script_blocked 2
    pop.v.v local.ground
    push.l.v local.ground
    conv.v.b
    bf fall_on
    push.v self.vsp
    push.i 0
    set.i.v lt
    bt fall_on
    push.i 0
    conv.i.v
    pop.v.v self.vsp
    push.i 38
    conv.i.v
    call.i keyboard_check_pressed 1
    conv.v.b
    bf jump_done
    push.d -7
    conv.d.v
    pop.v.v self.vsp
    b jump_done
fall_on:
    push.d 7
    conv.d.v
    push.v self.vsp
    push.d 0.4
    add.d.v
    call.i min 2
    pop.v.v self.vsp
jump_done:
    push.v self.vsp
    push.i 0
    set.i.v eq
    bt fall_done
    ; move by the vertical speed, or up to what is in the way, pixel by pixel
    push.v self.y
    push.v self.vsp
    add.v.v
    push.v self.x
    call.i bvl_Script_blocked 2
    conv.v.b
    bt fall_blocked
    push.v self.y
    push.v self.vsp
    add.v.v
    pop.v.v self.y
    b fall_done
fall_blocked:
    push.v self.y
    call.i round 1
    pop.v.v self.y
fall_creep:
    push.v self.y
    push.v self.vsp
    call.i sign 1
    add.v.v
    push.v self.x
    call.i bvl_Script_blocked 2
    conv.v.b
    bt fall_stop
    push.v self.y
    push.v self.vsp
    call.i sign 1
    add.v.v
    pop.v.v self.y
    b fall_creep
fall_stop:
    push.i 0
    conv.i.v
    pop.v.v self.vsp
fall_done:

    ; a coin touched: a point, its chime and a burst of stars where it was
    push.i 2
    conv.i.v
    push.v self.y
    push.v self.x
    call.i instance_place 3
    pop.v.v local.coin
    push.l.v local.coin
    push.i -4
    set.i.v ne
    bf coin_done
    push.v global.score
    push.i 1
    add.i.v
    pop.v.v global.score
    push.i 1
    conv.i.v
    push.l.v local.coin
    push.v stacktop.y
    push.l.v local.coin
    push.v stacktop.x
    push.v global.sparks
    call.i part_particles_burst 4
    popz.v
    push.i 0
    conv.i.v
    push.i 1
    conv.i.v
    push.i 0
    conv.i.v
    call.i audio_play_sound 3
    popz.v
    push.l.v local.coin
    call.i instance_destroy 1
    popz.v
    push.v global.score
    push.s "coin {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
coin_done:

    ; frames: 5 in the air, 0 standing, 1-4 walking
    push.l.v local.ground
    conv.v.b
    bt frame_ground
    push.i 5
    conv.i.v
    pop.v.v self.image_index
    b frame_done
frame_ground:
    push.l.v local.dx
    push.i 0
    set.i.v eq
    bf frame_walk
    push.i 0
    conv.i.v
    pop.v.v self.image_index
    b frame_done
frame_walk:
    push.v self.walk
    push.d 0.25
    add.d.v
    pop.v.v self.walk
    push.v self.walk
    call.i floor 1
    push.i 4
    mod.i.v
    push.i 1
    add.i.v
    pop.v.v self.image_index
frame_done:
    exit.i

; ---- Coins: they bob, each a little apart from the others ----

.code coin_create
    push.v self.y
    pop.v.v self.base
    push.v self.x
    push.d 0.05
    mul.d.v
    pop.v.v self.phase

.code coin_step
    push.v self.phase
    push.d 0.12
    add.d.v
    pop.v.v self.phase
    push.v self.phase
    call.i sin 1
    push.i 2
    mul.i.v
    push.v self.base
    add.v.v
    pop.v.v self.y

; ---- Physics bodies: a box of 16 x 16 that falls, tumbles and is pushed; a static wall of its scaled cell ----

; body(half width, half height, density): binds a box fixture of that size to the instance (density 0: static).
.code bvl_Script_body args=3 locals=1
.script bvl_Script_body
    call.i physics_fixture_create 0
    pop.v.v local.f
    push.v argument.argument1
    push.v argument.argument0
    push.l.v local.f
    call.i physics_fixture_set_box_shape 3
    popz.v
    push.v argument.argument2
    push.l.v local.f
    call.i physics_fixture_set_density 2
    popz.v
    push.d 0.6
    conv.d.v
    push.l.v local.f
    call.i physics_fixture_set_friction 2
    popz.v
    push.d 0.1
    conv.d.v
    push.l.v local.f
    call.i physics_fixture_set_restitution 2
    popz.v
    push.i -2
    conv.i.v
    push.l.v local.f
    call.i physics_fixture_bind 2
    popz.v
    push.l.v local.f
    call.i physics_fixture_delete 1
    popz.v
    exit.i

.code box_create
    push.d 0.6
    conv.d.v
    push.i 8
    conv.i.v
    push.i 8
    conv.i.v
    call.i bvl_Script_body 3
    popz.v

.code box_touch
    exit.i

.code wall_create
    push.i 0
    conv.i.v
    push.v self.image_yscale
    push.i 8
    mul.i.v
    push.v self.image_xscale
    push.i 8
    mul.i.v
    call.i bvl_Script_body 3
    popz.v
