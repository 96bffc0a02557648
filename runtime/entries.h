// The first and last programme entries: they bring the display and the music up and down.
#pragma once

void boot_scene_init();
void boot_scene_render(float dt);
void boot_scene_deinit();

void end_scene_init();
void end_scene_render(float dt);
void end_scene_deinit();
